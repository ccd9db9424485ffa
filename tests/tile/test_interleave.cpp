// The finishing with two orbits at a time against the finishing in order, on
// zoom tours with the hint carried from render to render as the program
// carries it: every frame, the hint after each render and the counts of
// accepted work the same.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "programs/tileview.h"
#include "shell/state.h"
#include "tests/support/paths_kept.h"
#include "tests/tile/frame.h"
#include "tile/tile.h"
#include "tile/tile_internal.h"

namespace {

struct Window {
    double minr, maxr, mini, maxi;
};

struct Frame {
    std::vector<uint8_t> pixels;
    uint8_t hint;
    uint64_t calls, iterations;
};

struct Tour {
    std::vector<Frame> frames;
    uint64_t wasted = 0;
};

// The view, then zooms by two towards (fx, fy) in the window's fractions.
Tour tour(bool interleave, int width, int height, Window w, int limit, double fx, double fy, int zooms)
{
    const PathsKept kept;
    render_paths.interleave = interleave;
    // The watched frame counts writes from one thread.
    vpc_set_cpu_count(1);
    frame_open(width, height);
    max_iter = limit;
    tolerance = 0.1;
    tile_setup();
    inside_hint = 0;
    kernel_wasted_calls = 0;
    Tour t;
    for (int z = 0; z <= zooms; z++) {
        view_set_bounds(w.minr, w.maxr, w.mini, w.maxi);
        view_derive_window();
        kernel_calls = kernel_iterations = 0;
        std::fill(test_frame.pixels.begin(), test_frame.pixels.end(), 0);
        tile_render();
        t.frames.push_back({test_frame.pixels, inside_hint, kernel_calls, kernel_iterations});
        double cr = w.minr + fx * (w.maxr - w.minr), ci = w.mini + fy * (w.maxi - w.mini);
        double hr = (w.maxr - w.minr) / 4, hi = (w.maxi - w.mini) / 4;
        w = {cr - hr, cr + hr, ci - hi, ci + hi};
    }
    t.wasted = kernel_wasted_calls;
    vpc_set_cpu_count(0);
    return t;
}

const int sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};

// `misses`: the view has results computed ahead that the scan cannot use
// (a hint that changed, a walk that ended early), so that path is exercised.
void expect_tours_alike(Window w, int limit, double fx, double fy, int zooms, bool misses)
{
    for (const auto& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s[0] << "x" << s[1]);
        Tour in_order = tour(false, s[0], s[1], w, limit, fx, fy, zooms);
        Tour ahead = tour(true, s[0], s[1], w, limit, fx, fy, zooms);
        EXPECT_EQ(in_order.wasted, 0u);
        if (misses) {
            EXPECT_GT(ahead.wasted, 0u);
        }
        for (size_t f = 0; f < in_order.frames.size(); f++) {
            const Frame &a = in_order.frames[f], &b = ahead.frames[f];
            size_t differ = 0;
            for (size_t k = 0; k < a.pixels.size(); k++)
                differ += a.pixels[k] != b.pixels[k];
            EXPECT_EQ(differ, 0u) << "frame " << f;
            EXPECT_EQ(a.hint, b.hint) << "frame " << f;
            EXPECT_EQ(a.calls, b.calls) << "frame " << f;
            EXPECT_EQ(a.iterations, b.iterations) << "frame " << f;
        }
        uint64_t calls = 0;
        for (const Frame& a : in_order.frames)
            calls += a.calls;
        std::printf("%dx%d: %llu calls, %llu wasted ahead (%.2f %%)\n", s[0], s[1],
                    (unsigned long long)calls, (unsigned long long)ahead.wasted,
                    100.0 * double(ahead.wasted) / double(calls));
    }
}

TEST(TileInterleave, DefaultViewTour)
{
    const double* b = tileview_program.default_bounds;
    expect_tours_alike({b[0], b[1], b[2], b[3]}, 10000, 0.4, 0.6, 2, false);
}

TEST(TileInterleave, WholeSetTour)
{
    expect_tours_alike({-2.5, 1.0, -1.3125, 1.3125}, 10000, 0.3, 0.45, 2, true);
}

TEST(TileInterleave, BoundaryTour)
{
    expect_tours_alike({-0.7485, -0.7385, 0.1055, 0.1130}, 2000, 0.5, 0.5, 2, true);
}

TEST(TileInterleave, MostlyInsideTour)
{
    expect_tours_alike({-0.6, 0.2, -0.3, 0.3}, 10000, 0.6, 0.5, 2, false);
}

} // namespace
