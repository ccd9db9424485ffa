// deep_iterate_points against one deep_iterate_point per job, entered with
// the job's hint: the same count, the same blocks, the same hint after, on
// references that escape early, pass near 0 or settle on a cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "deep/deep_kernel.h"
#include "deep/far_number.h"
#include "deep/reference.h"
#include "deep/steps.h"
#include "kernel/kernel.h"
#include "tests/support/paths_kept.h"
#include "view/deep_view.h"

namespace {

// What one deep_iterate_point call leaves behind: its return value, and what it wrote to the
// global iteration counter and the global hint.
struct Single {
    int count;
    uint64_t iterations;
    uint8_t hint_after;
};

Single single_call(const DeepJob& j)
{
    inside_hint = j.hint;
    kernel_iterations = deep_iterations = 0;
    const int count = deep_iterate_point(j.cr, j.ci, j.zr, j.zi, j.start);
    EXPECT_EQ(kernel_iterations, deep_iterations);
    return {count, deep_iterations, inside_hint};
}

// Returns the jobs with their results.
std::vector<DeepJob> expect_batch_as_singles(std::vector<DeepJob> jobs, const char* what)
{
    inside_hint = 7;
    kernel_calls = kernel_iterations = deep_calls = deep_iterations = 0;
    deep_iterate_points(jobs.data(), int(jobs.size()));
    EXPECT_EQ(inside_hint, 7) << what;
    EXPECT_EQ(kernel_calls + kernel_iterations + deep_calls + deep_iterations, 0u) << what;
    for (size_t k = 0; k < jobs.size(); k++) {
        const DeepJob& j = jobs[k];
        const Single s = single_call(j);
        SCOPED_TRACE(::testing::Message()
                     << what << ", job " << k << " dc " << double(j.cr) << " " << double(j.ci)
                     << " start " << j.start << " hint " << int(j.hint));
        EXPECT_EQ(j.count, s.count);
        EXPECT_EQ(8 * uint64_t(j.blocks), s.iterations);
        inside_hint = j.hint;
        kernel_iterations = deep_calls = deep_iterations = 0;
        deep_accept(j);
        EXPECT_EQ(inside_hint, s.hint_after);
        EXPECT_EQ(deep_calls, 1u);
        EXPECT_EQ(deep_iterations, s.iterations);
    }
    return jobs;
}

// The last three values are placeholders for the results. -1 is no valid count or number of
// blocks, but cycle is a real ending, so the end field alone does not tell whether a job has run.
DeepJob job(long double dcr, long double dci, long double dzr, long double dzi, int start, uint8_t hint)
{
    return {dcr, dci, dzr, dzi, start, hint, KernelEnd::cycle, -1, -1};
}

// Start 0: the orbit point is c itself, d = dc at m = 1.
DeepJob job(long double dcr, long double dci, uint8_t hint)
{
    return job(dcr, dci, dcr, dci, 0, hint);
}

// A reference and the pixels tried against it. The jobs hold offsets from the point, so with re =
// 0.3 a dcr of -0.55 means c = -0.25.
struct Group {
    const char* what;
    double re, im; // the reference's point
    int limit;
    std::vector<DeepJob> jobs;
};

// The order matters: the limit is set and the old reference dropped before the new one is
// computed, and the steps come last because they are built along that reference.
void open_reference(const Group& g, long double dc_radius = 0x1p-20L)
{
    max_iter = g.limit;
    deep_reference_forget();
    deep_reference_compute(Mp(g.re, 128), Mp(g.im, 128), 128);
    deep_steps_compute(dc_radius);
}

std::vector<Group> groups()
{
    const long double nan = NAN, inf = INFINITY;
    // Pixels close to a reference that runs to the limit, on one side or on
    // a cycle: the same jobs serve both.
    const std::vector<DeepJob> near_the_reference = {job(0x1p-20L, 0x1p-21L, 0),
                                                     job(-0x1p-22L, 0x1p-20L, 1),
                                                     job(0x1p-40L, 0, 1),
                                                     job(0, 0, 0),
                                                     job(0, 0, 1),
                                                     job(0x1p-30L, -0x1p-30L, 0x1p-28L, 0, 17, 1),
                                                     job(0x1p-26L, 0, 0, 0, 3, 0)};
    return {
        {"a reference escaping at once: pixels rebase at its end",
         0.3,
         0.0,
         300,
         {job(1e-3L, 0, 0), job(-1e-3L, 1e-3L, 1), // escape past the reference's end
          job(-0.55L, 0, 0), job(-0.55L, 0, 1),    // c = -0.25: limit, cycle
          job(-0.4L, 0.2L, 1), job(-2.3L, 0, 1),   // inside, rebasing every lap; never escapes
          job(0.2L, 0, 0.01L, 0, 5, 0), job(-0.5L, 0.1L, 0.02L, -0.01L, 9, 1), // mid-reference starts
          job(nan, 0, 0), job(0, nan, 1), job(inf, 0, 0), job(0, 0, -inf, inf, 4, 1)}},
        {"a reference that passes near 0",
         -1.99999999999,
         0.0,
         600,
         {job(1e-12L, 0, 0), job(1e-12L, 1e-12L, 1), job(-1e-12L, 3e-12L, 0), job(0, 1e-11L, 1),
          job(4e-12L, -2e-12L, 1e-10L, 0, 40, 0), job(-3e-12L, 0, 0, 1e-9L, 21, 1)}},
        {"a reference on a repelling cycle: c = i never settles and runs to its limit", 0.0, 1.0,
         2000, near_the_reference},
        {"a settled reference: c = -1 goes round period 2", -1.0, 0.0, 2000, near_the_reference},
        {"a settled reference inside the cardioid: the period stop",
         -0.1,
         0.0,
         5000,
         {job(1e-3L, 0, 1), job(1e-3L, 1e-3L, 0), job(0, 0, 1), job(0.35L, 0, 1),
          job(-2e-3L, 1e-3L, 1e-4L, 1e-4L, 11, 1), job(0.4L, 0.1L, 0)}},
        {"a limit below one block",
         0.3,
         0.0,
         5,
         {job(1e-3L, 0, 0), job(-0.55L, 0, 1), job(nan, 0, 1), job(0.01L, 0, 0, 0, 2, 0)}},
        {"starts near the limit",
         -0.1,
         0.0,
         100,
         {job(1e-3L, 0, 0, 0, 99, 1), job(0.5L, 0, 0, 0, 93, 0), job(1e-3L, 0, 0, 0, 92, 1),
          job(0.5L, 0, 0, 0, 100, 0), job(0, 0, 0, 0, 70, 1)}},
    };
}

TEST(DeepKernelBatch, EveryPairAndTheWholeTableAsSingleCalls)
{
    const PathsKept paths_kept;
    for (const bool steps : {true, false}) {
        render_paths.deep_steps = steps;
        for (const Group& g : groups()) {
            open_reference(g);
            for (const DeepJob& a : g.jobs)
                for (const DeepJob& b : g.jobs)
                    expect_batch_as_singles({a, b}, g.what);
            expect_batch_as_singles(g.jobs, g.what);
            expect_batch_as_singles({}, g.what);
        }
    }
    render_paths.deep_steps = true;
    deep_reference_forget();
}

// A long batch over a grid around each reference, so that lanes refill at
// every moment with orbits of every length, both hints mixed; the escapes
// end at every phase of a block, and some pixels cross steps.
TEST(DeepKernelBatch, GridsAsSingleCalls)
{
    const PathsKept paths_kept;
    const struct Grid {
        Group g;
        long double span; // of dc, each way
    } grids[] = {
        {{"a grid across the cardioid, the reference escaping", 0.3, 0.0, 300, {}}, 0.6L},
        {{"a grid along the antenna, passing near 0", -1.99999999999, 0.0, 600, {}}, 4e-11L},
        {{"a grid near i", 0.0, 1.0, 2000, {}}, 0x1p-18L},
        {{"a grid in the seahorse valley at 2^-80: steps", -0.743643887037151, 0.131825904205330, 3000, {}},
         0x1p-80L},
        {{"a grid around -0.1", -0.1, 0.0, 5000, {}}, 0.6L},
    };
    int escapes = 0, limits = 0, cycles = 0;
    uint64_t stepped = 0;
    std::set<int> phases;
    for (const Grid& grid : grids) {
        for (const bool period_stop : {true, false}) {
            render_paths.period_stop = period_stop;
            open_reference(grid.g, 1.5L * grid.span);
            std::vector<DeepJob> jobs;
            for (int row = 0; row < 24; row++)
                for (int col = 0; col < 32; col++) {
                    const long double dcr = grid.span * (col - 16) / 16,
                                      dci = grid.span * (row - 12) / 16;
                    jobs.push_back(job(dcr, dci, uint8_t((row * 7 + col) % 3 != 0)));
                }
            for (const DeepJob& j : expect_batch_as_singles(jobs, grid.g.what)) {
                escapes += j.end == KernelEnd::escaped;
                limits += j.end == KernelEnd::limit;
                cycles += j.end == KernelEnd::cycle;
                if (j.end == KernelEnd::escaped)
                    phases.insert(j.count % 8);
            }
            // Jobs whose first block starts with a step.
            for (const DeepJob& j : jobs) {
                int64_t m = 1;
                long double dr = j.zr, di = j.zi;
                stepped += deep_steps_ready() && deep_steps_take(m, dr, di, j.cr, j.ci) > 0;
            }
        }
    }
    render_paths.period_stop = true;
    deep_reference_forget();
    EXPECT_GT(escapes, 1000);
    EXPECT_GT(limits, 50);
    EXPECT_GT(cycles, 200);
    EXPECT_EQ(phases.size(), 8u);
    EXPECT_GT(stepped, 0u);
}

// far_scale clamps its shift to fit an int: for every number the far kernel
// scales, at every shift to twice the deepest zoom's exponent, the clamped
// shift gives the exact shift's result.
TEST(DeepFarNumber, TheClampedShiftIsTheExactOneToTheDeepestZoom)
{
    const long double tiniest = std::numeric_limits<long double>::denorm_min();
    const struct {
        const char* what;
        long double x;
        bool up; // shifted up too: a larger part, at least 1
    } numbers[] = {
        {"the smallest subnormal", tiniest, false},
        {"a normalised part", 1, true},
        {"a normalised part just below 2", std::nextafter(2.0L, 0.0L), true},
        {"a norm's sum just below 8", std::nextafter(8.0L, 0.0L), true},
        {"the far orbit's W at its widest", 0x1p1100L, true},
    };
    // A square's exponent at the deepest zoom, with W's room.
    const long deepest = 2 * (-deep_min_step_exponent + 1100);
    for (const auto& n : numbers)
        for (long e : {far_shift_limit, far_shift_limit + 1, 100000L, 400000L, deepest}) {
            char what[96];
            std::snprintf(what, sizeof what, "%s shifted by %ld", n.what, e);
            EXPECT_EQ(far_scale(n.x, -e), std::scalbln(n.x, -e)) << what << " down";
            if (n.up) {
                EXPECT_EQ(far_scale(n.x, e), std::scalbln(n.x, e)) << what << " up";
            }
        }
}

} // namespace
