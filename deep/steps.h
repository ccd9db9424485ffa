#pragma once
// Bilinear steps over the reference orbit: while a pixel's difference d is
// small, l iterations of d' = 2 Z d + d^2 + dc are, to the kernel's rounding,
// d_{n+l} = A d_n + B dc. Steps of 32, 64, 128, ... iterations merge pairwise
// (A = A2 A1, B = A2 B1 + B2) from the block boundaries of every phase of the
// kernel's blocks of eight, each with the radius of |d_n| within which
//   - every dropped d_k^2 stays below one 80-bit rounding of the product
//     2 Z_k d_k that the kernel forms (|d_k| <= 2^-64 |2 Z_k|),
//   - no pixel could rebase (|d_k| <= |Z_k| / 2) or escape (|Z_k| + |d_k|
//     inside radius 4 by a margin) at any iteration of the step, its last
//     included,
// for every |dc| up to the window's radius. A step never reaches the
// reference's last point, where the kernel rebases or goes round its period.
#include <cstdint>

#include "deep/reference.h"
#include "kernel/paths.h"

// The shortest step, in iterations: four of the kernel's blocks.
constexpr int64_t deep_step_shortest = 32;

struct DeepStep {
    long double ar, ai, br, bi;
    long double radius; // of |d_re| + |d_im| at the step's start
};

struct DeepSteps {
    uint64_t reference;    // the reference orbit's generation they were made from
    long double dc_radius; // of |dc|, the window's
    int levels;            // level j steps 32 * 2^j iterations
    const DeepStep* level[48];
    long double widest; // the largest radius of any step
    int64_t entries;    // in all levels
    double seconds;     // to compute
};
extern DeepSteps deep_steps;
// The same for the lanes in doubles (deep/wide.h): a dropped d^2 may be up
// to this share of 2 Z d. Measured against the MPFR brute force on the
// seahorse valley at 2^-52: 2^-53 keeps 99.7 % of pixels equal, 2^-40 98.2 %,
// 2^-30 92.8 %, 2^-24 84.6 %.
constexpr long double deep_wide_step_rounding = 0x1p-53L;
extern DeepSteps deep_steps_wide;
// Iterations this thread's pixels crossed by steps (figures of the bench).
extern thread_local uint64_t deep_steps_skipped;

// From the current reference orbit, for every dc with |dc| <= dc_radius;
// with the lanes' table too where they serve.
void deep_steps_compute(long double dc_radius, bool for_lanes = false);
// The steps' bytes, at most twice the reference orbit's.
int64_t deep_steps_bytes();
// The bytes the steps take over an orbit of `length` points, at most: with
// the lanes', their table and the orbit in doubles too.
int64_t deep_steps_bytes_for(int64_t length, bool for_lanes);

// Whether the steps serve the current reference.
inline bool deep_steps_ready()
{
    return render_paths.deep_steps && deep_steps.levels > 0 &&
           deep_steps.reference == deep_reference_generation;
}

// The longest level that starts at reference index m, -1 for none: level j
// starts where (m >> 3) is a multiple of 4 * 2^j.
inline int deep_steps_top_level(int64_t m)
{
    const uint64_t block = uint64_t(m) >> 3;
    const int j = block == 0 ? deep_steps.levels - 1 : __builtin_ctzll(block) - 2;
    return j < deep_steps.levels - 1 ? j : deep_steps.levels - 1;
}

// The step of level j from m, where that level starts.
inline const DeepStep& deep_steps_entry(int64_t m, int j)
{
    const uint64_t block = uint64_t(m) >> 3;
    return deep_steps.level[j][((block >> (j + 2)) << 3) | (uint64_t(m) & 7)];
}

// d = A d + B dc.
inline void deep_step_apply(const DeepStep& s, long double& dr, long double& di, long double dcr,
                            long double dci)
{
    const long double nr = (s.ar * dr - s.ai * di) + (s.br * dcr - s.bi * dci);
    di = (s.ar * di + s.ai * dr) + (s.br * dci + s.bi * dcr);
    dr = nr;
}

// At a block boundary with reference index m: the longest steps that hold,
// one after another; the blocks they cross (d and m moved on), 0 for none.
inline int64_t deep_steps_take(int64_t& m, long double& dr, long double& di, long double dcr,
                               long double dci)
{
    int64_t blocks = 0;
    // Most differences are too large for any step: one comparison for them.
    if (!((dr < 0 ? -dr : dr) + (di < 0 ? -di : di) < deep_steps.widest))
        return 0;
    for (;;) {
        int j = deep_steps_top_level(m);
        if (j < 0)
            return blocks;
        const long double size = (dr < 0 ? -dr : dr) + (di < 0 ? -di : di);
        for (; j >= 0; j--) {
            const DeepStep& s = deep_steps_entry(m, j);
            if (size < s.radius) {
                deep_step_apply(s, dr, di, dcr, dci);
                const int64_t length = deep_step_shortest << j;
                m += length;
                blocks += length / 8;
                deep_steps_skipped += uint64_t(length);
                break;
            }
        }
        if (j < 0)
            return blocks;
    }
}
