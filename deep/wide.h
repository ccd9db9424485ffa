#pragma once
// The deep kernel in doubles on wide lanes: each pixel's difference d from
// the reference orbit steps as d' = (2Z + d) d + dc in IEEE doubles, four
// pixels a register with AVX2 (eight with AVX-512, two with SSE2; chosen at
// run time) and several vectors at once. Every lane has its own reference
// index, its own rebases and bilinear steps; a lane whose pixel ends takes
// the next job of the batch. Every path does the same operations in the
// same order, so a count is the same on any x86-64, and it depends on
// nothing but the job: not on the batch, the lane, the hint or the processor.
//
// A batch: fill an array of DeepWideJob (deep_wide_job_at for traceview's
// pixels, or the fields directly for a continued orbit), hand it to
// deep_wide_run in any order and any number, then read each job's end, blocks
// and count (deep_wide_count). A job's `blocks` caps its work: a job asked
// for less than the limit that does not escape within it says `limit`
// without saying inside, so a caller can compute neighbours speculatively
// and keep only what ended. No allocation: the batch is the caller's memory.
//
// Doubles hold the differences as they are while pixel steps stay far above
// their smallest normal numbers (the kernel squares them): deep_wide_holds
// says where. Deeper, the lanes rescale: a lane's difference is d = w 2^e,
// w a double and e its own integer exponent, renewed only when w leaves a
// safe range, and the step is w' = (2Z + w 2^e) w + dc 2^-e, the same
// operations in doubles; a difference of at least 2^deep_wide_min_step_exponent
// goes back to plain values. The 80-bit and far kernels (deep_kernel.h,
// far.h) stay the reference paths the tests compare with.
#include <cstdint>

#include "kernel/kernel.h"

struct DeepWideJob {
    double dr, di;   // the difference at reference index m
    double dcr, dci; // the pixel's offset from the reference point
    int64_t m;
    int64_t blocks; // in: blocks of eight to run at most; out: blocks run
    double s;       // out: |z|^2 at the escape
    KernelEnd end;  // out: escaped; limit when `blocks` ran out; cycle when caught in a loop
    // Rescaled views: d in units of 2^e, dc in units of 2^ce (0: plain values).
    int64_t e = 0, ce = 0;
};

// Whether doubles hold the differences of a view with these pixel steps: the
// smallest step at least 2^deep_wide_min_step_exponent.
constexpr int deep_wide_min_step_exponent = -400;
bool deep_wide_holds(long double step_r, long double step_i);

// Builds the doubles copy of the current reference orbit and of its steps
// (once a reference; the view's derivation calls it, never a render), for
// rescaled lanes where the view's steps are not held (`scaled`).
void deep_wide_prepare(bool scaled = false);
// Whether the current reference has its doubles copy.
bool deep_wide_ready();
// Whether it is for rescaled lanes.
bool deep_wide_scaled();

// Runs the jobs (reads max_iter and the reference; leaves inside_hint alone).
void deep_wide_run(DeepWideJob* jobs, int count);

// traceview's pixel at offset dc (in units of 2^ce) from the reference, from
// z = c, with the series' start where it serves: *done is the blocks the
// series stood for.
DeepWideJob deep_wide_job_at(double dcr, double dci, int64_t* done, int64_t ce = 0);
// The power of two a rescaled view's frame values are counted in for
// traceview's jobs (about its finer pixel step): 0 where the lanes take
// plain values or the frame has units of its own (unit_exponent).
int deep_wide_shift(long double step_r, long double step_i, int64_t unit_exponent);
// An orbit continued from difference d (units 2^e) at reference index m, dc
// in units of 2^ce, for rescaled lanes.
DeepWideJob deep_wide_job_scaled(long double dr, long double di, int64_t e, long double dcr,
                                 long double dci, int64_t ce, int64_t m, int64_t blocks);
// Its count after the run: the escape's, 0 for inside; -1 when it ran out
// of a cap below the limit and so says nothing.
int deep_wide_count(const DeepWideJob& job, int64_t done);

// Whether this processor can run the wider paths (render_paths.wide_path
// picks one, kernel/paths.h).
bool deep_wide_avx2();
bool deep_wide_avx512();
