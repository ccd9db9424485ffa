// Whole renders with the real kernel: the cut, the state left behind, the
// picture against brute force at the scan's points, banked against linear,
// and the start-up failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "shell/state.h"
#include "tests/support/fixture.h"
#include "tests/support/out_of_memory.h"
#include "trace/trace.h"
#include "trace/trace_state.h"

namespace {

struct Computed {
    int times = 0;
    double cr = 0, ci = 0;
};
std::vector<Computed> computed;
bool watching = false; // while the renderer runs

const View default_view{-2.5, 1.5, -1.5, 1.5};
// On the boundary near the seahorse valley, a few hundred pixels wide.
const View zoomed_view{-0.7485, -0.7385, -0.1035, -0.0960};

} // namespace

// The kernel as the tracer calls it, wrapped at link time: each point is
// booked to its nearest pixel, from which the walk's sums stray by rounding only.
extern "C" int __real__Z13iterate_pointdd(double cr, double ci);
extern "C" int __wrap__Z13iterate_pointdd(double cr, double ci)
{
    if (watching) {
        // Hostile views give steps of 0 or NaN: book only what lands on a pixel.
        double fx = std::round((cr - view.minr) / step_r),
               fy = std::round((ci - view.neg_maxi) / step_i);
        if (fx >= 0 && fy >= 0 && fx < screen.width && fy < screen.height) {
            Computed& c = computed[size_t(fy) * size_t(screen.width) + size_t(fx)];
            c.times++;
            c.cr = cr;
            c.ci = ci;
        }
    }
    return __real__Z13iterate_pointdd(cr, ci);
}

namespace {

PlainScreen frame;

void release_buffer() { trace_release(); }

void open_plain_screen(int w, int h)
{
    release_buffer();
    plain_screen_open(frame, w, h);
    trace_setup();
}

// What the render cycle does around the renderer.
void render(const View& v)
{
    view = v;
    view_derive_steps();
    max_iter = 152;
    inside_hint = 0;
    computed.assign(size_t(screen.width) * size_t(screen.height), Computed{});
    screen_clear();
    watching = true;
    trace_render();
    watching = false;
}

struct Tally {
    long pixels = 0, computed = 0, differ = 0, differ_filled = 0, differ_hint = 0, differ_other = 0;
};

// Checks the state a render leaves and compares every pixel with the kernel
// called at the scan's point, in scan order, as brute force would.
Tally check_against_brute_force()
{
    const int w = screen.width, h = screen.height;
    Tally t;
    inside_hint = 0;
    double ci = view.neg_maxi;
    for (int y = 0; y < h; y++, ci = ci + step_i) {
        double cr = view.minr;
        for (int x = 0; x < w; x++, cr = cr + step_r) {
            int32_t count = count_buffer.rows[y][x];
            const Computed& c = computed[size_t(y) * size_t(w) + size_t(x)];
            t.pixels++;
            EXPECT_GE(count, 0) << x << "," << y;
            EXPECT_EQ(screen_read(x, y), uint8_t(count)) << x << "," << y;
            EXPECT_LE(c.times, 1) << x << "," << y;
            if (c.times) {
                t.computed++;
                // The walk's running sums stray from the scan's by rounding only.
                EXPECT_NEAR(c.cr, cr, std::fabs(step_r) * 1e-6) << x << "," << y;
                EXPECT_NEAR(c.ci, ci, std::fabs(step_i) * 1e-6) << x << "," << y;
            }
            int brute = iterate_point(cr, ci);
            if (brute == count)
                continue;
            uint8_t hint = inside_hint;
            inside_hint = 0;
            int without_cycle_test = iterate_point(cr, ci);
            inside_hint = 1;
            int with_cycle_test = iterate_point(cr, ci);
            inside_hint = hint;
            t.differ++;
            if (!c.times)
                t.differ_filled++;
            else if (without_cycle_test != with_cycle_test)
                t.differ_hint++;
            else
                t.differ_other++;
        }
    }
    return t;
}

void report(const char* what, const Tally& t)
{
    std::printf("%s: %ld pixels, %ld computed (%.1f %%), %ld differ from brute force: "
                "%ld filled, %ld with the inside hint, %ld other\n",
                what, t.pixels, t.computed, 100.0 * double(t.computed) / double(t.pixels), t.differ,
                t.differ_filled, t.differ_hint, t.differ_other);
}

class TraceRender : public testing::Test {
  protected:
    void TearDown() override { release_buffer(); }
};

TEST_F(TraceRender, DefaultViewCutsAtTheAxisAndMatchesBruteForce)
{
    struct Case {
        int w, h, axis;
    } cases[] = {{640, 480, 240}, {800, 600, 300}, {1024, 768, 384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        open_plain_screen(c.w, c.h);
        render(default_view);
        EXPECT_EQ(axis_row, c.axis);
        EXPECT_EQ(band_top, c.axis);
        EXPECT_EQ(band_bottom, c.h);
        Tally t = check_against_brute_force();
        report((std::to_string(c.w) + "x" + std::to_string(c.h)).c_str(), t);
        EXPECT_EQ(t.differ_other, 0);
        // Fills claim the inside of regions, not whole areas of other counts.
        EXPECT_LT(t.differ_filled, t.pixels / 1000);
    }
}

TEST_F(TraceRender, ZoomReusesTheBufferAndMatchesBruteForce)
{
    open_plain_screen(640, 480);
    int32_t** rows = count_buffer.rows;
    render(default_view);
    render(zoomed_view);
    EXPECT_EQ(count_buffer.rows, rows);
    EXPECT_EQ(band_top, 0); // wholly below the axis: one band
    Tally t = check_against_brute_force();
    report("zoomed 640x480", t);
    EXPECT_EQ(t.differ_other, 0);
    EXPECT_LT(t.differ_filled, t.pixels / 1000);
}

TEST_F(TraceRender, BankedPictureEqualsLinear)
{
    for (int mode : {0x101, 0x103}) {
        SCOPED_TRACE(mode);
        release_buffer();
        testing::internal::CaptureStdout();
        fixture_open_vpc_screen(mode, false);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(screen.linear);
        const int w = screen.width, h = screen.height;
        trace_setup();
        render(zoomed_view);
        std::vector<uint8_t> picture(vpc_video_memory(), vpc_video_memory() + size_t(w) * size_t(h));
        screen_release();

        open_plain_screen(w, h);
        render(zoomed_view);
        EXPECT_TRUE(picture == frame.pixels) << "banked and linear pictures differ";
    }
}

// Views that the command line or many zooms can produce. Bounds a few ulps
// apart around the axis make step_i 0, and the axis row infinitely far: the
// cut must still land on a row and not overflow the conversion.
TEST_F(TraceRender, HostileViewsStillSetAndShowEveryCell)
{
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        View v;
        int axis; // -1: no cut
    } cases[] = {
        {"ulps around the axis", {-1, 1, -5e-324, 5e-324}, 48},
        {"infinite bounds", {-inf, inf, -inf, inf}, 48},
        {"not a number", {NAN, 1, NAN, 1}, -1},
        {"reversed", {1, -2, 1, -1}, -1},
        {"a point", {0.25, 0.25, -0.5, -0.5}, -1},
    };
    open_plain_screen(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        axis_row = -1;
        render(c.v);
        EXPECT_EQ(axis_row, c.axis);
        EXPECT_EQ(band_bottom, 48);
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                ASSERT_GE(count_buffer.rows[y][x], 0) << x << "," << y;
                ASSERT_EQ(screen_read(x, y), uint8_t(count_buffer.rows[y][x])) << x << "," << y;
            }
    }
}

TEST(TraceSetup, ReportsAndExitsWhenTheBufferDoesNotFit)
{
    expect_out_of_memory(
        [] {
            screen = Screen{};
            screen.width = 1 << 16;
            screen.height = 1 << 14; // 4 GiB of cells
            trace_setup();
        },
        "Out of memory for the count buffer\\.");
}

} // namespace
