#pragma once
// The deep kernel past the 80-bit exponent range (a pixel step below
// 2^deep_far_step_exponent). A pixel's difference from the reference is
// carried as d = W 2^e: W a pair of 80-bit mantissas, e a per-orbit power of
// two renewed only when W leaves a safe range, so that the common step
// W' = 2 Z W + U (U = dc 2^-e; d^2 lies far below one rounding of 2 Z d) is
// a plain 80-bit step. Where the reference itself comes close to 0 (a
// minibrot's period, Z_0) or an orbit rebases, one iteration is done on
// FarComplex numbers; once |d| grows back into the 80-bit range the orbit
// goes on exactly as the 80-bit kernel's does.
#include <mpfr.h>

#include <cstdint>

#include "deep/far_number.h"
#include "kernel/kernel.h"

// Views whose pixel step lies below 2^this on an axis are rescaled.
constexpr long deep_far_step_exponent = -16000;
// How many binary orders the two axes' steps may differ by past the 80-bit
// range, where the coarser step is counted in units of the finer.
constexpr long deep_far_axes_apart = 8000;

// The kernel's coordinates (dc, and the difference a tileview call starts
// from) are in units of 2^deep_far_unit_exponent; 0 for plain values, where
// the far kernel is not used. Set with each deep frame.
extern int64_t deep_far_unit_exponent;

inline bool deep_far_active() { return deep_far_unit_exponent != 0; }

// Reference points whose both parts lie below 2^deep_far_tiny_exponent (Z_0
// = 0 among them) are kept with their own exponent, in index order: the
// 80-bit orbit holds them as 0 or subnormal.
constexpr long deep_far_tiny_exponent = -15000;
struct DeepFarPoint {
    int64_t index;
    long double re, im;
    int64_t e;
};
extern const DeepFarPoint* deep_far_points;
extern int64_t deep_far_point_count;

// Called by the reference's computation: a new orbit, then each point.
void deep_far_reference_begin();
void deep_far_reference_note(int64_t index, mpfr_srcptr re, mpfr_srcptr im);

// A tileview call's starting difference is in units of 2^this (0: plain
// values), set by the tiles for the tile being finished on this thread.
extern thread_local int64_t deep_far_tile_exponent;

// The deep kernel's calls for deep_far_active() views, with their meaning
// and results (a tileview call's start, the hint, the counts); the starting
// difference in units of 2^dz_exponent.
int deep_far_iterate_point(long double dcr, long double dci, long double dzr, long double dzi,
                           int64_t dz_exponent, int start);
// The same, its end and blocks returned, the hint left alone.
KernelEnd deep_far_run(long double dcr, long double dci, long double dzr, long double dzi,
                       int64_t dz_exponent, int start, bool cycle_test, int* count, int64_t* blocks);
// The index of the first of deep_far_points at or after m, INT64_MAX for none.
int64_t deep_far_next_tiny(int64_t m);

// One block of eight iterations from d at reference index m on FarComplex
// numbers, with the kernel's rebases and wrap: the lanes' way past reference
// points that doubles do not hold (d and m move on). |z|^2 at its end.
long double deep_far_block(FarComplex& d, int64_t& m, const FarComplex& dc);
// Z_k at any exponent.
FarComplex deep_far_reference_point(int64_t k);
