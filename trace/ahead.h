#pragma once
// Counts computed ahead: before the walk, every processor traces pieces of
// the bands on its own and keeps each count it computes, at the cell's scan
// point. The walk, unchanged, takes such a count where its own point is that
// scan point to the last bit and the count holds for the hint it carries;
// anywhere else it calls the kernel itself, so its frame is one processor's.
#include <cstdint>
#include <cstring>

#include "deep/deep_kernel.h"
#include "kernel/kernel.h"

// What a cell of the counts computed ahead says. A count of 0 or more is an
// escape the kernel finds with either hint; the others are below.
constexpr int32_t ahead_none = -1;   // not computed ahead
constexpr int32_t ahead_inside = -2; // the limit: 0 with either hint, which is left at 1
constexpr int32_t ahead_cycle = -3;  // 0 with the hint at 1, left there; with 0 not known
// Taken by the walk: what is left otherwise was computed ahead for nothing.
constexpr int32_t ahead_taken = INT32_MIN;

// A piece: a rectangle of one band traced ahead as a band of its own.
struct AheadPiece {
    int32_t top, bottom, left, right;
    uint64_t computed;   // cells computed
    uint64_t iterations; // their iterations, of doubles; the deep kernel does not say
};

struct TraceAhead {
    int32_t** cells = nullptr;  // the pieces' own count buffer
    int32_t** counts = nullptr; // per cell: a count computed ahead, or ahead_none
    double* scan_r = nullptr;   // the scan's points of columns and rows, doubles
    double* scan_i = nullptr;
    long double* scan_r_deep = nullptr; // the same sums on the deep view's differences
    long double* scan_i_deep = nullptr;
    AheadPiece* pieces = nullptr;
    int32_t piece_capacity = 0, piece_count = 0;
    uint64_t served = 0, refused = 0, missing = 0; // this render's walk: counts taken, refused, not there
};
extern TraceAhead trace_ahead;

// Allocates what the pieces need beside the count buffer; false when it could not.
bool trace_ahead_setup();
void trace_ahead_release();
// Whether this render has counts computed ahead: more than one processor and the setup's buffers.
bool trace_ahead_wanted();
// Fills the scan tables, cuts the bands (rows 0 to `axis` and `axis` to the
// height) into pieces and traces them on every processor.
void trace_ahead_compute(int32_t axis, double ci, double minr, double step_r, double step_i);
void trace_ahead_compute(int32_t axis, long double ci, long double minr, long double step_r,
                         long double step_i);

template <class Real>
inline const Real* ahead_scan_r()
{
    if constexpr (sizeof(Real) == sizeof(double))
        return trace_ahead.scan_r;
    else
        return trace_ahead.scan_r_deep;
}
template <class Real>
inline const Real* ahead_scan_i()
{
    if constexpr (sizeof(Real) == sizeof(double))
        return trace_ahead.scan_i;
    else
        return trace_ahead.scan_i_deep;
}

// Bit for bit: of an 80-bit number only its ten bytes of value, not the padding.
inline bool same_bits(double a, double b)
{
    uint64_t x, y;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    return x == y;
}
inline bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// A cell's count: doubles are points, 80-bit numbers differences from the
// deep view's reference.
inline int32_t count_at(double cr, double ci) { return iterate_point(cr, ci); }
inline int32_t count_at(long double dr, long double di) { return deep_iterate_point(dr, di); }

// The walk's count of cell (x, y) at its point (r, i), with the hint the
// kernel would have entered with settled as that call would leave it.
template <class Real>
inline int32_t ahead_take(int32_t x, int32_t y, Real r, Real i)
{
    const int32_t v = trace_ahead.counts[y][x];
    if (v != ahead_none) {
        // Computed with the cycle test (hint 1).
        const KernelEnd end = v >= 0             ? KernelEnd::escaped
                              : v == ahead_cycle ? KernelEnd::cycle
                                                 : KernelEnd::limit;
        if (same_bits(r, ahead_scan_r<Real>()[x]) && same_bits(i, ahead_scan_i<Real>()[y]) &&
            kernel_result_holds(end, 1, inside_hint)) {
            trace_ahead.served++;
            trace_ahead.counts[y][x] = ahead_taken;
            inside_hint = kernel_hint_after(end, inside_hint);
            return v >= 0 ? v : 0;
        }
        trace_ahead.refused++;
    } else
        trace_ahead.missing++;
    return count_at(r, i);
}

// The walk of one region with the counts computed ahead (trace_region's
// rules, the same path), and the walk of one region of a piece.
void trace_region_served(int32_t x, int32_t y, double cr, double ci);
void trace_region_served(int32_t x, int32_t y, long double dr, long double di, long double step_r,
                         long double step_i);
template <class Real>
void trace_region_ahead(int32_t x, int32_t y, Real step_r, Real step_i, AheadPiece& piece);
