// Renders on several processors against the serial render: every pixel, the
// kernel's hint left behind, and the figures of the accepted work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "deep/reference.h"
#include "deep/wide.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "shell/state.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tests/support/paths_kept.h"
#include "tests/support/view_kept.h"
#include "tests/support/windows.h"
#include "tile/deep_finish.h"
#include "tile/parallel.h"
#include "tile/tile.h"
#include "tile/tile_internal.h"

namespace {

TestWindow with_limit(TestWindow w, int limit)
{
    w.max_iter = limit;
    return w;
}

// The shared windows, the valley at 1000 iterations: it is rendered in three
// modes, with both hints and on four counts of processors, and again under
// the thread sanitizer.
const TestWindow windows[] = {test_windows[0], test_windows[1], with_limit(test_windows[2], 1000),
                              test_windows[3]};

struct Result {
    std::vector<uint8_t> pixels;
    uint8_t hint;
    uint64_t calls, iterations;
    TileCounters tiles;
    uint64_t wasted_calls, wasted_iterations; // computed ahead, not used
};

PlainScreen frame;

void open_frame(int width, int height) { plain_screen_open(frame, width, height, 0xA5); }

// What start-up and the render cycle set before a render.
void set_window(const TestWindow& w)
{
    max_iter = w.max_iter;
    fixture_set_view(w.minr, w.maxr, w.mini, w.maxi);
    tolerance = 0.1;
    tile_setup();
}

// One render on `cpus` processors, entered with `hint` as a previous render
// left it; `interleave` off is the reference finishing, one orbit at a time.
Result render(int cpus, uint8_t hint, bool interleave = true)
{
    PathsKept kept;
    vpc_set_cpu_count(cpus);
    render_paths.interleave = interleave;
    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(0xA5));
    inside_hint = hint;
    kernel_calls = kernel_iterations = kernel_wasted_calls = kernel_wasted_iterations = 0;
    tile_counters = {};
    tile_prepare();
    tile_render();
    return {frame.pixels,
            inside_hint,
            kernel_calls,
            kernel_iterations,
            tile_counters,
            kernel_wasted_calls,
            kernel_wasted_iterations};
}

// The pieces a parallel render finishes do not depend on the processors, and
// each accepted piece's waste counts once: a render's waste is the same on
// any number of them, and whether pieces were finished again or not. The
// reference has every piece finished again, one after the other in the
// serial order, with the real hint.
void expect_same_waste(const Result& a, const Result& b, const std::string& what)
{
    EXPECT_EQ(a.wasted_calls, b.wasted_calls) << what;
    EXPECT_EQ(a.wasted_iterations, b.wasted_iterations) << what;
}

void expect_alike(const Result& serial, const Result& parallel, const std::string& what)
{
    size_t differ = 0;
    for (size_t k = 0; k < serial.pixels.size(); k++)
        differ += serial.pixels[k] != parallel.pixels[k];
    EXPECT_EQ(differ, 0u) << what;
    EXPECT_EQ(parallel.hint, serial.hint) << what;
    EXPECT_EQ(parallel.calls, serial.calls) << what;
    EXPECT_EQ(parallel.iterations, serial.iterations) << what;
    EXPECT_EQ(parallel.tiles.processed, serial.tiles.processed) << what;
    EXPECT_EQ(parallel.tiles.splits, serial.tiles.splits) << what;
    EXPECT_EQ(parallel.tiles.finished, serial.tiles.finished) << what;
    EXPECT_EQ(parallel.tiles.inside_fills, serial.tiles.inside_fills) << what;
    EXPECT_EQ(parallel.tiles.steps, serial.tiles.steps) << what;
    EXPECT_EQ(parallel.tiles.jumped, serial.tiles.jumped) << what;
}

class TileParallel : public testing::Test {
  protected:
    void TearDown() override { vpc_set_cpu_count(0); }
    PathsKept kept;
};

TEST_F(TileParallel, EveryWindowAndModeAsOneProcessor)
{
    const int sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    // The hint a previous render left alternates, so each window meets both.
    uint8_t hint = 0;
    for (const auto& s : sizes) {
        open_frame(s[0], s[1]);
        for (const TestWindow& w : windows) {
            set_window(w);
            hint = !hint;
            const Result serial = render(1, hint, false);
            const std::string what = std::string(w.name) + " at " + std::to_string(s[0]) +
                                     ", hint " + std::to_string(hint) + " on ";
            expect_alike(serial, render(1, hint), what + "1, two orbits at a time");
            expect_alike(serial, render(3, hint, false), what + "3, one orbit at a time");
            render_paths.mispredict = true;
            const Result redone = render(2, hint);
            render_paths.mispredict = false;
            for (int cpus : {2, 3, 15}) {
                tile_parallel_figures = {};
                const Result parallel = render(cpus, hint);
                expect_alike(serial, parallel, what + std::to_string(cpus));
                EXPECT_GT(tile_parallel_figures.finished, 0u) << "the parallel path ran";
                expect_same_waste(redone, parallel, what + std::to_string(cpus));
            }
        }
        hint = !hint;
    }
}

TEST_F(TileParallel, ZoomTourCarriesTheHintFromRenderToRender)
{
    open_frame(640, 480);
    // In and out of the boundary and the set: the hint each render leaves
    // enters the next, as in the render cycle.
    const TestWindow tour[] = {windows[1],
                               windows[3],
                               {"valley", -0.75, -0.74, 0.10, 0.11, 10000},
                               windows[0],
                               {"cardioid", -0.3, -0.2, -0.05, 0.05, 10000},
                               windows[2],
                               windows[1]};
    uint8_t serial_hint = 0, parallel_hint = 0;
    for (const TestWindow& w : tour) {
        set_window(w);
        const Result serial = render(1, serial_hint, false);
        const Result parallel = render(3, parallel_hint);
        expect_alike(serial, parallel, w.name);
        serial_hint = serial.hint;
        parallel_hint = parallel.hint;
    }
}

TEST_F(TileParallel, WrongPredictionsAreAllFinishedAgain)
{
    open_frame(640, 480);
    for (const TestWindow& w : windows) {
        set_window(w);
        const Result serial = render(1, 1, false);
        const Result predicted = render(4, 1);
        render_paths.mispredict = true;
        tile_parallel_figures = {};
        const Result redone = render(4, 1);
        expect_alike(serial, redone, w.name);
        expect_same_waste(predicted, redone, w.name);
        EXPECT_GT(tile_parallel_figures.finished, 0u) << w.name;
        EXPECT_EQ(tile_parallel_figures.redone, tile_parallel_figures.finished) << w.name;
        expect_alike(serial, render(4, 1, false), std::string(w.name) + ", one at a time");
        render_paths.mispredict = false;
    }
}

// The deep view: every pixel, the hint left behind and the figures of a
// render are one processor's on any number of them, on the lanes in doubles
// and on the 80-bit kernel.
TEST_F(TileParallel, DeepViewsAsOneProcessor)
{
    const ViewKept kept;
    const PathsKept paths;
    const DeepCase cases[] = {
        {"i at 2^100", "0", "1", 100, 0.31, 0.27, 2000},
        {"the antenna at 2^80", "-1.99999999999", "0", 80, 0.1, 0.2, 2000},
        {"inside period 3 at 2^96", "-1.754877666246692760049508896358528692", "0", 96, 0, 0, 3000},
        // Its lockstep jumps by the bilinear steps.
        minibrot_1002,
    };
    open_frame(320, 240);
    tolerance = 0.1;
    tile_setup();
    for (const DeepCase& c : cases) {
        max_iter = c.limit;
        deep_case_open(c);
        view_derive_steps();
        for (const bool lanes : {true, false}) {
            render_paths.wide_lanes = lanes;
            const std::string what = std::string(c.what) + (lanes ? "" : ", 80 bits");
            for (uint8_t hint : {0, 1}) {
                const Result one = render(1, hint);
                EXPECT_GT(one.calls, 0u) << what;
                // Past 2^-400 a pixel step leaves doubles: the 80-bit kernel serves.
                EXPECT_EQ(deep_finish_on_lanes(), lanes && c.depth < 400) << what;
                if (std::string(c.what) == minibrot_1002.what) {
                    EXPECT_GT(one.tiles.jumped, 0u) << what;
                }
                for (int cpus : {2, 3, 15})
                    expect_alike(one, render(cpus, hint), what + " on " + std::to_string(cpus));
            }
        }
    }
}

// The deep finishing in batches against the scan in order: every pixel, the
// hint left and the figures, on one processor and on several, on the lanes
// in doubles and on the 80-bit kernel.
TEST_F(TileParallel, DeepFinishingInBatchesAsInOrder)
{
    const ViewKept kept;
    const PathsKept paths;
    struct Case {
        const char* what;
        DeepCase view; // what empty: tileview's default view, drawn deep
    } cases[] = {
        {"the default view drawn deep", {"", "", "", 0, 0, 0, 10000}},
        {"i at 2^100", {"", "0", "1", 100, 0.31, 0.27, 2000}},
        {"i at 2^1000", {"", "0", "1", 1000, 0.31, 0.27, 5000}},
        {"the seahorse at 2^50", {"", "-0.743643887037151", "0.131825904205330", 52, 0, 0, 3000}},
        {"inside period 3 at 2^96", {"", "-1.754877666246692760049508896358528692", "0", 96, 0, 0, 3000}},
        // Cycles found where the call enters without the test: asked again.
        {"a minibrot of period 1002", minibrot_1002},
    };
    open_frame(320, 240);
    tolerance = 0.1;
    vpc_set_cpu_count(0);
    tile_setup();
    for (const Case& c : cases) {
        max_iter = c.view.limit;
        if (*c.view.re) {
            deep_case_open(c.view);
        } else {
            const View v = fixture_view_of(tileview_program.default_bounds);
            DeepView d;
            d.minr = Mp(v.minr, 128);
            d.maxr = Mp(v.maxr, 128);
            d.neg_maxi = Mp(v.neg_maxi, 128);
            d.neg_mini = Mp(v.neg_mini, 128);
            deep_view = d;
            view_deep = true;
            view = v;
        }
        deep_reference_forget();
        view_derive_steps();
        for (const bool lanes : {true, false}) {
            render_paths.wide_lanes = lanes;
            const std::string what = std::string(c.what) + (lanes ? "" : ", 80 bits");
            for (uint8_t hint : {0, 1}) {
                render_paths.deep_finishing = DeepFinishing::in_order;
                const Result in_order = render(1, hint);
                render_paths.deep_finishing = DeepFinishing::batched;
                deep_finish_taken = 0;
                expect_alike(in_order, render(1, hint), what + " on 1");
                EXPECT_GT(deep_finish_taken, in_order.calls / 2) << what << ": the batches ran";
                for (int cpus : {3, 15})
                    expect_alike(in_order, render(cpus, hint), what + " on " + std::to_string(cpus));
            }
        }
    }
}

TEST_F(TileParallel, BankedFrameAndOneProcessorStaySerial)
{
    open_frame(640, 480);
    set_window(windows[0]);
    tile_parallel_figures = {};
    render(1, 0);
    EXPECT_EQ(tile_parallel_figures.finished, 0u);

    // The banked frame through the card's 64 KB window.
    testing::internal::CaptureStdout();
    fixture_open_vpc_screen(0x101, false);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(screen.linear, 0);
    render(8, 0);
    EXPECT_EQ(tile_parallel_figures.finished, 0u);
    screen_release();
}

} // namespace
