// Whole renders with the counting kernel: the lockstep loop's exits, every
// pixel written once, the reference figures, and brute force beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "programs/tileview.h"
#include "shell/state.h"
#include "tests/tile/frame.h"
#include "tile/tile.h"
#include "tile/tile_internal.h"

namespace {

// What the render cycle and start-up set before a render.
void set_view(double minr, double maxr, double mini, double maxi, int limit)
{
    max_iter = limit;
    fixture_set_view(minr, maxr, mini, maxi);
    tolerance = tileview_program.default_tolerance;
    tile_setup();
}

void render()
{
    // The watched screen counts writes from one thread: the serial render.
    vpc_set_cpu_count(1);
    inside_hint = 0;
    kernel_calls = kernel_iterations = 0;
    tile_counters = {};
    tile_render();
}

void render_on(int width, int height, double minr, double maxr, double mini, double maxi, int limit)
{
    frame_open(width, height);
    set_view(minr, maxr, mini, maxi, limit);
    render();
}

const double* const default_view = tileview_program.default_bounds;
const int default_iter = tileview_program.default_max_iter;
const double whole_set[4] = {-2.5, 1.0, -1.3125, 1.3125};

TEST(TileProcess, NonPositiveLimitFillsWithoutIterating)
{
    for (int limit : {0, -5}) {
        render_on(64, 40, whole_set[0], whole_set[1], whole_set[2], whole_set[3], limit);
        EXPECT_EQ(frame_bad_writes(), 0) << limit;
        for (uint8_t p : test_frame.pixels)
            ASSERT_EQ(p, 0) << limit;
        EXPECT_EQ(kernel_calls, 0u) << limit;
        EXPECT_EQ(tile_counters.steps, 0u) << limit;
        EXPECT_EQ(tile_counters.inside_fills, 1u) << limit;
    }
}

TEST(TileProcess, SixteenRowsFinishAtOnceSeventeenIterate)
{
    // Inside the cardioid: the lockstep orbits reach the limit.
    render_on(40, 16, -0.3, -0.2999, -0.00005, 0.00005, 50);
    EXPECT_EQ(tile_counters.steps, 0u);
    EXPECT_EQ(tile_counters.finished, 1u);
    EXPECT_EQ(kernel_calls, 16u * 11u) << "first pixel, 9 sample columns and the tail";
    EXPECT_EQ(frame_bad_writes(), 0);

    render_on(40, 17, -0.3, -0.2999, -0.00005, 0.00005, 50);
    EXPECT_EQ(tile_counters.steps, 50u) << "steps to n = 51, past the limit";
    EXPECT_EQ(tile_counters.inside_fills, 1u);
    EXPECT_EQ(kernel_calls, 0u);
    EXPECT_EQ(frame_bad_writes(), 0);
    for (uint8_t p : test_frame.pixels)
        ASSERT_EQ(p, 0);
}

TEST(TileProcess, StepsGainedDecideSplitOrFinish)
{
    // Tiles too small for the interpolation to fail: the first escape of their
    // orbits (all alike) ends the loop after the step that meets it.
    const double loose = 1e300;
    struct Case {
        const char* what;
        double c, width, tolerance;
        int limit;
        int escape_at; // first z_k beyond radius 4
        uint64_t splits, finished;
    } cases[] = {
        {"escapes at the first step: nothing gained", 2.0, 1e-9, loose, 1000, 2, 0, 1},
        {"9 steps gained: finished", 0.32, 1e-9, loose, 1000, 11, 0, 1},
        {"10 steps gained: four children of 16 rows", 0.31, 1e-9, loose, 1000, 12, 1, 4},
        {"the escape outranks the limit at the same step", 0.32, 1e-9, loose, 10, 11, 0, 1},
        {"no width left in double: NaN ratios pass", 0.31, 0, 0.1 / 32, 1000, 12, 1, 4},
    };
    for (const Case& c : cases) {
        frame_open(32, 32);
        set_view(c.c, c.c + c.width, -2e-9, -1e-9, c.limit);
        tolerance_by_width = c.tolerance;
        render();
        EXPECT_EQ(tile_counters.steps, uint64_t(c.escape_at - 1)) << c.what;
        EXPECT_EQ(tile_counters.splits, c.splits) << c.what;
        EXPECT_EQ(tile_counters.finished, c.finished) << c.what;
        EXPECT_EQ(tile_counters.inside_fills, 0u) << c.what;
        EXPECT_EQ(frame_bad_writes(), 0) << c.what;
    }
}

TEST(TileProcess, ZeroOrbitComponentMatchesOnlyZero)
{
    // T0 and T1 sit on the real axis (y0 = -h, y1 = 3h): their own im stays 0.
    // After step 1 the interpolated im there is exactly 0 too; after step 2 it
    // is a rounding-free residual of the cubic term, and the ratio is 1000.
    const double h = std::ldexp(1.0, -20);
    struct Case {
        double tolerance;
        uint64_t steps, finished, inside_fills;
    } cases[] = {
        {998, 2, 1, 0},   // 1000 fails: one step gained, then finished
        {1000, 20, 0, 1}, // 1000 passes up to the limit
    };
    for (const Case& c : cases) {
        frame_open(16, 17);
        set_view(0.125, 0.125 + 4 * h, -3 * h, h, 20);
        tolerance_by_width = c.tolerance;
        render();
        EXPECT_EQ(tile_counters.steps, c.steps) << c.tolerance;
        EXPECT_EQ(tile_counters.finished, c.finished) << c.tolerance;
        EXPECT_EQ(tile_counters.inside_fills, c.inside_fills) << c.tolerance;
    }
}

TEST(TileRender, DefaultViewFigures)
{
    render_on(640, 480, default_view[0], default_view[1], default_view[2], default_view[3], default_iter);
    EXPECT_EQ(tile_counters.processed, 1365u);
    EXPECT_EQ(tile_counters.splits, 341u);
    EXPECT_EQ(tile_counters.finished, 1024u);
    EXPECT_EQ(tile_counters.inside_fills, 0u);
    EXPECT_EQ(tile_counters.steps, 43107u);
    EXPECT_EQ(kernel_calls, 236052u);
    EXPECT_NEAR(double(kernel_iterations), 22.7e6, 0.05e6);
    EXPECT_EQ(frame_bad_writes(), 0);
}

TEST(TileRender, EveryPixelOnceInEachMode)
{
    const int sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& s : sizes) {
        render_on(s[0], s[1], default_view[0], default_view[1], default_view[2], default_view[3],
                  default_iter);
        EXPECT_EQ(frame_bad_writes(), 0) << "default view at " << s[0];
        render_on(s[0], s[1], whole_set[0], whole_set[1], whole_set[2], whole_set[3], 1000);
        EXPECT_EQ(frame_bad_writes(), 0) << "whole set at " << s[0];
        // A split-heavy shallow view on the boundary.
        render_on(s[0], s[1], -0.7485, -0.7385, 0.1055, 0.1130, 300);
        EXPECT_GT(tile_counters.splits, 0u);
        EXPECT_EQ(frame_bad_writes(), 0) << "seahorse valley at " << s[0];
    }
}

TEST(TileRender, BankedFrameMatchesLinear)
{
    render_on(800, 600, -0.7485, -0.7385, 0.1055, 0.1130, 300);
    std::vector<uint8_t> linear = test_frame.pixels;

    testing::internal::CaptureStdout();
    fixture_open_vpc_screen(0x103, false);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(screen.linear);
    test_frame.writes.assign(linear.size(), 0);
    set_view(-0.7485, -0.7385, 0.1055, 0.1130, 300);
    render();
    EXPECT_EQ(frame_bad_writes(), 0);
    const uint8_t* video = vpc_video_memory();
    size_t differ = 0;
    for (size_t k = 0; k < linear.size(); k++)
        differ += video[k] != linear[k];
    EXPECT_EQ(differ, 0u);
    screen_release();
}

// Every pixel from z = c with start 1 on the View's grid; returns the share of
// pixels that the render painted alike.
double brute_force_share()
{
    inside_hint = 0;
    size_t equal = 0;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
            double cr = view.minr + x * step_r, ci = view.neg_maxi + y * step_i;
            equal += uint8_t(iterate_point(cr, ci, cr, ci, 1)) ==
                     test_frame.pixels[size_t(y) * screen.width + x];
        }
    return double(equal) / double(test_frame.pixels.size());
}

TEST(TileRender, AgainstBruteForce)
{
    // Far outside the set, counts 1 to 3 in wide bands: the root is finished at
    // once from z = c, and no band is narrower than the stride.
    render_on(640, 480, 1.0, 2.0, 0.5, 1.25, 10000);
    EXPECT_EQ(tile_counters.steps, 1u);
    EXPECT_EQ(brute_force_share(), 1.0);
}

} // namespace
