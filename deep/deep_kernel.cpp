// The deep kernel: perturbation from the reference orbit with rebasing, in
// the shallow kernel's blocks of eight.
//
// Early stop inside the set: the shallow cycle test compares orbit points
// closer than a float holds, which differences at depth cannot tell apart.
// Here a call stops when its whole state, reference index and difference,
// comes back bit for bit at a block's end: the arithmetic is then caught in a
// loop and would run to the limit, so the result is exactly the limit's. A
// settled reference (inside the set) goes round its period for ever, so an
// index whole periods on counts as the same. It costs a few comparisons a
// block and a copy at doubling intervals.
#include "deep/deep_kernel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "deep/deep_iteration.h"
#include "deep/far.h"
#include "deep/reference.h"
#include "deep/series.h"
#include "deep/steps.h"
#include "deep/trap_orbit.h"
#include "kernel/kernel_core.h"
#include "kernel/paths.h"

#ifdef KERNEL_COUNTERS
thread_local constinit uint64_t deep_calls = 0, deep_iterations = 0, deep_rebases = 0;
#define DEEP_COUNT(blocks)                                                                         \
    (deep_calls++, deep_iterations += 8 * uint64_t(blocks), kernel_calls++,                        \
     kernel_iterations += 8 * uint64_t(blocks))
#define DEEP_REBASE() (deep_rebases++)
#else
#define DEEP_COUNT(blocks) ((void)0)
#define DEEP_REBASE() ((void)0)
#endif

namespace {

// Blocks before the first disc test on a pixel's own orbit.
constexpr int64_t trap_start = 512;

// Split: the reference and dc read as hi + lo pairs of doubles (the same
// values; two cheap loads each instead of a slow 80-bit one).
template <bool CycleTest, bool Split>
[[gnu::always_inline]] inline KernelOutcome run_blocks(long double dr, long double di, int64_t m,
                                                       long double dcr, long double dci, int64_t blocks)
{
    const DeepPoint* const ref = deep_reference;
    const int64_t last = deep_reference_length - 1;
    const int64_t p = deep_reference_period, p_start = deep_reference_period_start;
    // A settled reference goes round its period at its end: back by whole periods.
    const int64_t wrap = p ? (last - p_start) / p * p : 0;
    // An orbit handed over at the reference's last point carries on from its full value.
    if (m >= last && wrap) {
        m -= (m - p_start) / p * p;
    } else if (m >= last) {
        dr = ref[last].re + dr;
        di = ref[last].im + di;
        m = 0;
    }
    long double saved_r = dr, saved_i = di;
    int64_t saved_m = m;
    int64_t period = 8;
    int64_t countdown = 8;
    // Along a reference that escapes, the disc test on the pixel's own
    // orbit: past trap_start blocks (most pixels escape before), only when
    // the saved index comes back with the difference near the saved one (as
    // on the lanes: a test that cannot hold costs nothing), then after a
    // pause as long as its own cost in blocks, so that it costs a small
    // share of the work.
    const bool trap = CycleTest && !p && render_paths.wide_trap_test;
    int64_t trap_after = trap_start;
    long double s = 0;
    // The full value z = Z_m + d, carried: 2Z + d is then z + Z.
    long double zr = ref[m].re + dr, zi = ref[m].im + di;
    int64_t n = blocks;
    const bool steps = deep_steps_ready();
    const DeepSplitPoint* const split = deep_reference_split;
    double dc_split[4] = {};
    if constexpr (Split) {
        deep_split(dcr, &dc_split[0], &dc_split[1]);
        deep_split(dci, &dc_split[2], &dc_split[3]);
    }
    const auto load_re = [&](int64_t k) {
        return Split ? (long double)split[k].re_hi + split[k].re_lo : ref[k].re;
    };
    const auto load_im = [&](int64_t k) {
        return Split ? (long double)split[k].im_hi + split[k].im_lo : ref[k].im;
    };
    const auto load_dcr = [&] { return Split ? (long double)dc_split[0] + dc_split[1] : dcr; };
    const auto load_dci = [&] { return Split ? (long double)dc_split[2] + dc_split[3] : dci; };
    for (;;) {
        if (steps) {
            // No pixel escapes or rebases within a step: past the limit is the limit's.
            const int64_t crossed = deep_steps_take(m, dr, di, dcr, dci);
            if (crossed >= n)
                return {KernelEnd::limit, blocks, 0};
            n -= crossed;
            zr = ref[m].re + dr;
            zi = ref[m].im + di;
        }
        bool end_rebase = false;
        for (int k = 0; k < 8; k++) {
            // d' = (2Z + d) d + dc: z' - Z' without squaring z.
            long double nr, ni;
            deep_iteration_difference(load_re, load_im, zr, zi, dr, di, m, load_dcr(), load_dci(),
                                      nr, ni);
            const DeepRebase r =
                deep_iteration_advance(load_re, load_im, nr, ni, m, last, wrap, zr, zi, dr, di, s);
            if (r != DeepRebase::none) {
                DEEP_REBASE();
                if constexpr (CycleTest)
                    end_rebase |= r == DeepRebase::end;
            }
        }
        if constexpr (CycleTest) {
            // The same state, or the same difference a whole number of
            // periods on along a settled reference: the arithmetic repeats.
            if (dr == saved_r && di == saved_i &&
                (m == saved_m || (p && render_paths.period_stop && m >= p_start &&
                                  saved_m >= p_start && (m - saved_m) % p == 0)))
                return {KernelEnd::cycle, blocks - n + 1, 0};
            if (trap && m == saved_m && blocks - n + 1 >= trap_after &&
                modulus_above(dr - saved_r, di - saved_i) <=
                    0x1p-10L * (modulus_above(dr, di) + modulus_above(dcr, dci))) {
                const int64_t done = blocks - n + 1;
                int64_t cost = 0;
                if (trapped_orbit<long double>(
                        [&](int64_t k) {
                            return std::pair{ref[k].re, ref[k].im};
                        },
                        last, wrap, dr, di, m, dcr, dci, period - countdown + 8, cost))
                    return {KernelEnd::cycle, done, 0};
                trap_after = done + cost;
            }
            // Past the reference's end the orbit starts afresh: so does the
            // schedule, or a long reference would hide every repeat.
            countdown -= 8;
            if (countdown <= 0 || end_rebase) {
                period = end_rebase ? 8 : 2 * period;
                saved_r = dr;
                saved_i = di;
                saved_m = m;
                countdown = period;
            }
        }
        if (std::bit_cast<uint32_t>(float(s)) >= kernel_escape_bits)
            return {KernelEnd::escaped, blocks - n + 1, s};
        if (--n == 0)
            return {KernelEnd::limit, blocks, 0};
    }
}

// The loop that the hint and the reference's split loads select.
KernelOutcome run(bool cycle_test, long double dr, long double di, int64_t m, long double dcr,
                  long double dci, int64_t blocks)
{
    double hi, lo;
    const bool split = deep_reference_split && deep_split(dcr, &hi, &lo) && deep_split(dci, &hi, &lo);
    return split ? (cycle_test ? run_blocks<true, true>(dr, di, m, dcr, dci, blocks)
                               : run_blocks<false, true>(dr, di, m, dcr, dci, blocks))
                 : (cycle_test ? run_blocks<true, false>(dr, di, m, dcr, dci, blocks)
                               : run_blocks<false, false>(dr, di, m, dcr, dci, blocks));
}

// The loop that inside_hint selects; settles the hint. Returns the blocks
// done on escape, 0 otherwise; *s is |z|^2 at the escape.
int64_t orbit(long double dr, long double di, int64_t m, long double dcr, long double dci,
              int64_t blocks, long double* s)
{
    if (blocks <= 0) {
        DEEP_COUNT(0);
        inside_hint = 1;
        return 0;
    }
    const KernelOutcome o = run(inside_hint, dr, di, m, dcr, dci, blocks);
    DEEP_COUNT(o.blocks_done);
    return kernel_settle(o, s);
}

} // namespace

int deep_iterate_point(long double dcr, long double dci)
{
    if (deep_far_active())
        return deep_far_iterate_point(dcr, dci, dcr, dci, deep_far_unit_exponent, 0);
    long double s = 0, dr = dcr, di = dci;
    // The series' blocks are done: no pixel escapes or rebases within them.
    const int64_t blocks = kernel_blocks(0);
    const int64_t done = deep_series.skip / 8 <= blocks && deep_series_start(dcr, dci, &dr, &di)
                             ? deep_series.skip / 8
                             : 0;
    int64_t b = orbit(dr, di, 1 + 8 * done, dcr, dci, blocks - done, &s);
    return b ? kernel_escape_count(0, b + done, s) : 0;
}

int deep_iterate_point(long double dcr, long double dci, long double dzr, long double dzi, int start)
{
    if (deep_far_active())
        return deep_far_iterate_point(dcr, dci, dzr, dzi, deep_far_tile_exponent, start);
    long double s = 0;
    int64_t b = orbit(dzr, dzi, start == 0 ? 1 : start, dcr, dci, kernel_blocks(start), &s);
    return b ? kernel_escape_count(start, b, s) : 0;
}

void deep_iterate_points(DeepJob* jobs, int count)
{
    if (deep_far_active()) {
        for (DeepJob* j = jobs; j < jobs + count; j++) {
            int64_t blocks = 0;
            j->end = deep_far_run(j->cr, j->ci, j->zr, j->zi, deep_far_tile_exponent, j->start,
                                  j->hint != 0, &j->count, &blocks);
            j->blocks = int(blocks);
        }
        return;
    }
    for (DeepJob* j = jobs; j < jobs + count; j++) {
        const int64_t blocks = kernel_blocks(j->start);
        if (blocks <= 0) {
            *j = {j->cr, j->ci, j->zr, j->zi, j->start, j->hint, KernelEnd::limit, 0, 0};
            continue;
        }
        const KernelOutcome o =
            run(j->hint, j->zr, j->zi, j->start == 0 ? 1 : j->start, j->cr, j->ci, blocks);
        j->end = o.end;
        j->blocks = int(o.blocks_done);
        j->count = o.end == KernelEnd::escaped ? kernel_escape_count(j->start, o.blocks_done, o.s) : 0;
    }
}

void deep_accept(const DeepJob& job)
{
    inside_hint = kernel_hint_after(job.end, inside_hint);
    DEEP_COUNT(job.blocks);
}
