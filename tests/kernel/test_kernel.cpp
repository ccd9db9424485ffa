// Counts of the escape-time kernel, its inside hint and its cycle test,
// observed through the counted build (iterations actually performed).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/kernel.h"

namespace {

void fresh(int limit, uint8_t hint = 0, float step = 1e-6f)
{
    max_iter = limit;
    inside_hint = hint;
    min_step = step;
    kernel_calls = kernel_iterations = 0;
}

struct Case {
    const char* what;
    int limit;
    double cr, ci;
    int count;
    uint8_t hint_after;
};

TEST(Kernel, TraceviewCounts)
{
    const Case cases[] = {
        {"escapes early in the block, T = 7", 152, 3.0, 0.0, 1, 0},
        {"also T = 7", 152, 3.5, 0.0, 1, 0},
        {"beyond a double after one block, T = 8", 152, 3.9, 0.0, 0, 0},
        {"T = 8 as well", 152, 4.0, 0.0, 0, 0},
        {"-2 never reaches radius 4", 152, -2.0, 0.0, 0, 1},
        {"inside the cardioid", 152, -0.1, 0.1, 0, 1},
        {"orbit 1, 2, 5, 26: |z|^2 is 2^300 after the block, T = 6", 152, 1.0, 0.0, 2, 0},
        {"a limit not a multiple of 8 adds its remainder", 155, 3.0, 0.0, 4, 0},
        {"escapes at 12, block 2 ends at 2^75.6: T = 4", 152, 0.3, 0.0, 12, 0},
        {"escapes at 30, block 4 ends at 2^32.2: T = 3", 152, 0.26, 0.0, 29, 0},
    };
    for (const Case& c : cases) {
        fresh(c.limit);
        EXPECT_EQ(iterate_point(c.cr, c.ci), c.count) << c.what;
        EXPECT_EQ(inside_hint, c.hint_after) << c.what;
    }
}

TEST(Kernel, BlockCounts)
{
    fresh(152);
    EXPECT_EQ(iterate_point(-0.1, 0.1), 0);
    EXPECT_EQ(kernel_iterations, 152u) << "19 blocks";

    fresh(10000);
    EXPECT_EQ(iterate_point(-0.1, 0.1, -0.1, 0.1, 5), 0);
    EXPECT_EQ(kernel_iterations, 10000u) << "M = 9995 rounds up to 1250 blocks";

    fresh(10000);
    EXPECT_EQ(iterate_point(-0.1, 0.1, -0.1, 0.1, 0), 0);
    EXPECT_EQ(kernel_iterations, 10000u);
}

TEST(Kernel, TileviewContinuesFromStart)
{
    fresh(10000);
    // Far out: T = 8, yet with start != 0 the count is start + 1, never 0.
    EXPECT_EQ(iterate_point(4.0, 0.0, 4.0, 0.0, 7), 8);
    EXPECT_EQ(inside_hint, 0);
    // start = 0 counts as traceview does.
    EXPECT_EQ(iterate_point(3.0, 0.0, 3.0, 0.0, 0), 1);
    EXPECT_EQ(iterate_point(4.0, 0.0, 4.0, 0.0, 0), 0);
    // Continuing c = 3 from its first orbit point 12 (iteration 1): the
    // block ends beyond a double, so T = 8 and the count is start + 1.
    EXPECT_EQ(iterate_point(3.0, 0.0, 12.0, 0.0, 1), 2);
}

// c = 0 and a real start z0: the block squares z0 eight times exactly.
long double block_sum(double z0)
{
    long double x = z0;
    for (int k = 0; k < 8; k++)
        x = x * x;
    return x * x;
}

TEST(Kernel, EscapeTestRoundsToSinglePrecision)
{
    // A sum just below 16 that rounds to 16.0f escapes with E = 3, T = 0.
    double z_in = std::pow(16.0 - 2e-7, 1.0 / 512);
    double z_out = std::pow(16.0 - 1e-6, 1.0 / 512);
    ASSERT_LT(block_sum(z_in), 16.0L);
    ASSERT_EQ(float(block_sum(z_in)), 16.0f);
    ASSERT_LT(float(block_sum(z_out)), 16.0f);

    fresh(9); // start 1: one block
    EXPECT_EQ(iterate_point(0.0, 0.0, z_in, 0.0, 1), 1 + 1 + 8);
    EXPECT_EQ(inside_hint, 0);
    EXPECT_EQ(iterate_point(0.0, 0.0, z_out, 0.0, 1), 0);
    EXPECT_EQ(inside_hint, 1);

    fresh(16); // start 0: two blocks, and the rounding edge at the first
    EXPECT_EQ(iterate_point(0.0, 0.0, z_in, 0.0, 0), 8);
}

TEST(Kernel, CycleTestAndHint)
{
    fresh(152);
    EXPECT_EQ(iterate_point(0.0, 0.0), 0);
    EXPECT_EQ(kernel_iterations, 152u) << "hint 0: no cycle test";
    EXPECT_EQ(inside_hint, 1);
    kernel_iterations = 0;
    EXPECT_EQ(iterate_point(0.0, 0.0), 0);
    EXPECT_EQ(kernel_iterations, 8u) << "hint 1: the cycle shows after one block";
    EXPECT_EQ(inside_hint, 1) << "a cycle leaves the hint";

    // The reference point is renewed after blocks 1, 3, 7, ...: an orbit of
    // period 3 matches its reference only 3 blocks later, at block 6.
    fresh(152, 1);
    EXPECT_EQ(iterate_point(-0.122561166876654, 0.744861766619744), 0);
    EXPECT_EQ(kernel_iterations, 48u);
    // An orbit that collapses to 0 matches after block 2, once the reference
    // has moved on from the starting point.
    fresh(152, 1);
    EXPECT_EQ(iterate_point(0.0, 0.0, 0.5, 0.0, 0), 0);
    EXPECT_EQ(kernel_iterations, 16u);

    // With min_step 0 nothing counts as a cycle.
    fresh(152, 1, 0.0f);
    EXPECT_EQ(iterate_point(0.0, 0.0), 0);
    EXPECT_EQ(kernel_iterations, 152u);

    // An escape clears the hint whichever loop ran.
    fresh(152, 1);
    EXPECT_EQ(iterate_point(3.0, 0.0), 1);
    EXPECT_EQ(inside_hint, 0);
}

// The hint a call leaves and which results hold for which hint: the rule
// both kernels, both finishings and traceview's counts ahead go by.
TEST(Kernel, HintAfterACallAndWhichResultsHold)
{
    struct Case {
        const char* what;
        KernelEnd end;
        uint8_t computed_with;
        uint8_t left_from_0, left_from_1; // the hint left after entering with 0, 1
        bool holds_for_0, holds_for_1;
    } cases[] = {
        {"an escape without the cycle test", KernelEnd::escaped, 0, 0, 0, true, false},
        {"an escape with the cycle test", KernelEnd::escaped, 1, 0, 0, true, true},
        {"the limit without the cycle test", KernelEnd::limit, 0, 1, 1, true, false},
        {"the limit with the cycle test", KernelEnd::limit, 1, 1, 1, true, true},
        {"a cycle found by the test", KernelEnd::cycle, 1, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kernel_hint_after(c.end, 0), c.left_from_0) << c.what;
        EXPECT_EQ(kernel_hint_after(c.end, 1), c.left_from_1) << c.what;
        EXPECT_EQ(kernel_result_holds(c.end, c.computed_with, 0), c.holds_for_0) << c.what;
        EXPECT_EQ(kernel_result_holds(c.end, c.computed_with, 1), c.holds_for_1) << c.what;
    }
}

TEST(Kernel, TooFewIterationsForABlockEnds)
{
    const int limits[] = {7, 1, 0, -1, -100000};
    for (int limit : limits) {
        fresh(limit);
        EXPECT_EQ(iterate_point(3.0, 0.0), 0) << limit;
        EXPECT_EQ(inside_hint, 1) << limit;
        EXPECT_EQ(kernel_iterations, 0u) << limit;
    }
    fresh(100);
    EXPECT_EQ(iterate_point(3.0, 0.0, 3.0, 0.0, 100), 0) << "start at the limit";
    EXPECT_EQ(iterate_point(3.0, 0.0, 3.0, 0.0, 150), 0) << "start beyond the limit";
    EXPECT_EQ(inside_hint, 1);
}

// Both loops do the same arithmetic: wherever the cycle test finds nothing,
// they must agree to the count.
TEST(Kernel, LoopsAgreeWithoutACycle)
{
    int cycles = 0, escapes = 0, compared = 0;
    for (int row = 0; row < 60; row++) {
        for (int col = 0; col < 80; col++) {
            double cr = -2.2 + col * (3.0 / 80);
            double ci = -1.2 + row * (2.4 / 60);
            fresh(512, 0, 1e-4f);
            int plain = iterate_point(cr, ci);
            fresh(512, 1, 1e-4f);
            int watched = iterate_point(cr, ci);
            if (watched == 0 && kernel_iterations < 512) {
                cycles++;
                continue;
            }
            compared++;
            escapes += plain != 0;
            EXPECT_EQ(plain, watched) << cr << " " << ci;
        }
    }
    EXPECT_GT(cycles, 100);
    EXPECT_GT(escapes, 1000);
    EXPECT_GT(compared, 2000);
}

// iterate_points against one iterate_point per job, entered with the job's
// hint: the same count, the same blocks, the same hint left behind.
struct Single {
    int count;
    uint64_t iterations;
    uint8_t hint_after;
};

Single single_call(const KernelJob& j)
{
    inside_hint = j.hint;
    kernel_iterations = 0;
    int count = iterate_point(j.cr, j.ci, j.zr, j.zi, j.start);
    return {count, kernel_iterations, inside_hint};
}

// Returns the jobs with their results.
std::vector<KernelJob> expect_batch_as_singles(std::vector<KernelJob> jobs, const char* what)
{
    inside_hint = 7;
    kernel_calls = kernel_iterations = 0;
    iterate_points(jobs.data(), int(jobs.size()));
    EXPECT_EQ(inside_hint, 7) << what;
    EXPECT_EQ(kernel_calls + kernel_iterations, 0u) << what;
    for (size_t k = 0; k < jobs.size(); k++) {
        const KernelJob& j = jobs[k];
        Single s = single_call(j);
        SCOPED_TRACE(::testing::Message() << what << ", job " << k << " c " << j.cr << " " << j.ci
                                          << " start " << j.start << " hint " << int(j.hint));
        EXPECT_EQ(j.count, s.count);
        EXPECT_EQ(8 * uint64_t(j.blocks), s.iterations);
        inside_hint = j.hint;
        kernel_calls = kernel_iterations = 0;
        kernel_accept(j);
        EXPECT_EQ(inside_hint, s.hint_after);
        EXPECT_EQ(kernel_calls, 1u);
        EXPECT_EQ(kernel_iterations, s.iterations);
    }
    return jobs;
}

KernelJob job(double cr, double ci, int start, uint8_t hint)
{
    return {cr, ci, cr, ci, start, hint, KernelEnd::cycle, -1, -1};
}

TEST(KernelBatch, EveryPairAndTheWholeTableAsSingleCalls)
{
    const double nan = std::nan(""), inf = INFINITY;
    struct Group {
        const char* what;
        int limit;
        std::vector<KernelJob> jobs;
    } groups[] = {
        {"limit 152",
         152,
         {job(3.0, 0.0, 1, 0), job(3.5, 0.0, 1, 1),         // escape in the first block
          job(0.3, 0.0, 1, 0), job(0.26, 0.0, 1, 0),        // in blocks 2 and 4
          job(4.0, 0.0, 0, 0), job(1.0, 0.0, 0, 1),         // start 0 counts as traceview
          job(-0.1, 0.1, 1, 0), job(-0.1, 0.1, 1, 1),       // limit; cycle found
          job(0.0, 0.0, 1, 1), job(-2.0, 0.0, 1, 1),        // cycle at once; never escapes
          job(-0.122561166876654, 0.744861766619744, 1, 1), // period 3: cycle at block 6
          job(nan, 0.0, 1, 0), job(nan, nan, 1, 1), job(inf, 0.0, 1, 0), job(-inf, inf, 1, 1)}},
        {"limit below one block",
         5,
         {job(3.0, 0.0, 0, 0), job(-0.1, 0.1, 1, 1), job(0.3, 0.0, 1, 0), job(nan, 0.0, 0, 1)}},
        {"starts near the limit",
         100,
         {job(3.0, 0.0, 99, 0), job(-0.1, 0.1, 93, 1), job(-0.1, 0.1, 92, 0), job(3.0, 0.0, 100, 0),
          job(0.3, 0.0, 150, 1), job(0.26, 0.0, 70, 0), job(0.0, 0.0, 99, 1)}},
    };
    for (const Group& g : groups) {
        fresh(g.limit);
        for (const KernelJob& a : g.jobs)
            for (const KernelJob& b : g.jobs)
                expect_batch_as_singles({a, b}, g.what);
        expect_batch_as_singles(g.jobs, g.what);
        expect_batch_as_singles({}, g.what);
    }
}

// A long batch over a grid, so that lanes refill many times with orbits of
// every length, both hints mixed.
TEST(KernelBatch, GridAsSingleCalls)
{
    fresh(2000, 0, 1e-4f);
    std::vector<KernelJob> jobs;
    for (int row = 0; row < 40; row++)
        for (int col = 0; col < 60; col++) {
            double cr = -2.2 + col * (3.0 / 60), ci = -1.2 + row * (2.4 / 40);
            jobs.push_back({cr, ci, cr * cr - ci * ci + cr, 2 * cr * ci + ci, 2,
                            uint8_t((row * 7 + col) % 3 != 0), KernelEnd::cycle, -1, -1});
        }
    int cycles = 0, escapes = 0;
    for (const KernelJob& j : expect_batch_as_singles(jobs, "grid")) {
        cycles += j.end == KernelEnd::cycle;
        escapes += j.end == KernelEnd::escaped;
    }
    EXPECT_GT(cycles, 100);
    EXPECT_GT(escapes, 1000);
}

} // namespace
