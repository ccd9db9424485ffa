// The deep view from the shell's side: where the switch falls, frames before
// it as today's, exact undo of a zoom, the command line read to every digit,
// viewof's numbers reopening a deep view exactly, hostile numbers, and the
// first deep picture against the last double one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "deep/deep_kernel.h"
#include "deep/reference.h"
#include "deep/steps.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "programs/tileview.h"
#include "shell/program.h"
#include "shell/zoom.h"
#include "tests/deep/brute.h"
#include "tests/deep/views.h"
#include "tests/support/exit_trap.h"
#include "tests/support/fixture.h"
#include "tests/support/paths_kept.h"
#include "tests/support/traced.h"
#include "tests/support/view_kept.h"
#include "tile/tile_internal.h"
#include "trace/trace.h"
#include "trace/trace_state.h"
#include "view/deep_view.h"

namespace {

PlainScreen frame;

// Today's zoom_in on doubles, written out from its definition: the tour below
// holds the shell's zoom to it bit for bit while the window is on doubles.
View today_zoom_in(const View& v, int x, int y)
{
    const double sr = (v.maxr - v.minr) / screen.width, si = (v.neg_mini - v.neg_maxi) / screen.height;
    const int qw = screen.width / 4, qh = screen.height / 4;
    const double cr = v.minr + sr * double(x), ci = v.neg_maxi + si * double(y);
    return {cr - sr * double(qw), cr + sr * double(qw), ci - si * double(qh), ci + si * double(qh)};
}

View today_zoom_out(const View& v, int x, int y)
{
    const double sr = (v.maxr - v.minr) / screen.width, si = (v.neg_mini - v.neg_maxi) / screen.height;
    const int qw = screen.width / 4, qh = screen.height / 4;
    View n;
    n.minr = v.minr - 2 * (sr * double(x - qw));
    n.maxr = n.minr + 2 * (sr * double(screen.width));
    n.neg_maxi = v.neg_maxi - 2 * (si * double(y - qh));
    n.neg_mini = n.neg_maxi + 2 * (si * double(screen.height));
    return n;
}

bool same(const View& a, const View& b)
{
    return a.minr == b.minr && a.maxr == b.maxr && a.neg_maxi == b.neg_maxi && a.neg_mini == b.neg_mini;
}

bool same(const DeepView& a, const DeepView& b)
{
    return mpfr_equal_p(a.minr.get(), b.minr.get()) && mpfr_equal_p(a.maxr.get(), b.maxr.get()) &&
           mpfr_equal_p(a.neg_maxi.get(), b.neg_maxi.get()) &&
           mpfr_equal_p(a.neg_mini.get(), b.neg_mini.get());
}

std::vector<uint8_t> render_tile()
{
    std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
    inside_hint = 0;
    view_derive_steps();
    tile_prepare();
    tile_render();
    return {frame.pixels.begin(), frame.pixels.begin() + screen.width * screen.height};
}

void open_screen(int width, int height)
{
    plain_screen_open(frame, width, height);
    vpc_machine_reset(VpcConfig{});
    tolerance = 0.1;
    tile_setup();
}

std::string parse_errors; // what the last parse said on standard error

int parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "tileview");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    vpc_set_exit_hook(exit_hook);
    exit_status = -1;
    testing::internal::CaptureStderr();
    if (setjmp(exit_jump) == 0)
        shell_parse_command_line(tileview_program, int(words.size()), argv.data());
    parse_errors = testing::internal::GetCapturedStderr();
    return exit_status;
}

TEST(DeepView, TourFromTheDefaultViewPastTheSwitchAndBack)
{
    const ViewKept kept;
    open_screen(640, 480);
    max_iter = 300; // frames are compared, not admired: keep them quick
    const View start = fixture_view_of(tileview_program.default_bounds);
    view = start;
    view_deep = false;
    const int clicks[][2] = {{320, 240}, {100, 400}, {600, 30},  {321, 239},
                             {0, 0},     {639, 479}, {200, 300}, {5, 470}};
    std::vector<View> before;
    std::vector<ViewState> states;
    View today = start;
    int switched_at = -1;
    for (int k = 0; k < 8; k++) {
        before.push_back(view);
        states.push_back(view_state_save());
        view_derive_steps();
        zoom_in(clicks[k][0], clicks[k][1]);
        if (!view_deep) {
            today = today_zoom_in(today, clicks[k][0], clicks[k][1]);
            EXPECT_TRUE(same(view, today)) << "zoom " << k << " is today's arithmetic";
        } else if (switched_at < 0) {
            switched_at = k;
        }
    }
    // The default view's step is 190 ulp of its imaginary bounds: 8 ulp are
    // passed on the fifth zoom.
    EXPECT_EQ(switched_at, 4);
    // Back out at the same pixels, in reverse: every deep window comes back
    // exactly, and so does the last double one; from there on the zoom is
    // today's on doubles.
    for (int k = 7; k >= 0; k--) {
        const View from = view;
        view_derive_steps();
        zoom_out(clicks[k][0], clicks[k][1]);
        EXPECT_EQ(view_deep, states[size_t(k)].deep) << "out " << k;
        if (view_deep)
            EXPECT_TRUE(same(deep_view, states[size_t(k)].deep_view)) << "out " << k;
        else if (k == switched_at)
            EXPECT_TRUE(same(view, before[size_t(k)])) << "out " << k;
        else
            EXPECT_TRUE(same(view, today_zoom_out(from, clicks[k][0], clicks[k][1]))) << "out " << k;
    }
    // Frames of the views held by doubles are today's, bit for bit.
    for (int k : {0, 3}) {
        view_state_restore(states[size_t(k)]);
        const std::vector<uint8_t> now = render_tile();
        view_deep = false;
        fixture_set_view(before[size_t(k)].minr, before[size_t(k)].maxr,
                         -before[size_t(k)].neg_mini, -before[size_t(k)].neg_maxi);
        EXPECT_EQ(now, render_tile()) << "frame " << k;
    }
}

TEST(DeepView, ZoomOutUndoesZoomInExactly)
{
    const ViewKept kept;
    open_screen(800, 600);
    const int pixels[][2] = {{0, 0}, {799, 599}, {400, 300}, {17, 401}, {799, 0}};
    const long depths[] = {60, 1000, 9000};
    for (long depth : depths)
        for (const auto& p : pixels) {
            // A window a zoom made: its right and bottom bounds are the left
            // and top ones plus the steps, as a zoom out rebuilds them.
            deep_case_open({"", "-0.75", "0.1", depth, 0.3, -0.2, 100});
            view_derive_steps();
            zoom_in(123, 456);
            const DeepView was = deep_view;
            view_derive_steps();
            zoom_in(p[0], p[1]);
            ASSERT_TRUE(view_deep);
            view_derive_steps();
            zoom_out(p[0], p[1]);
            EXPECT_TRUE(view_deep && same(deep_view, was))
                << "depth 2^" << depth << " at " << p[0] << ", " << p[1];
        }
}

TEST(DeepView, RefusesPastTheDeepestZoom)
{
    const ViewKept kept;
    open_screen(640, 480);
    max_iter = 100;
    deep_case_open({"", "0", "1", -deep_min_step_exponent - 10, 0, 0, 100});
    int refused = 0;
    for (int k = 0; k < 40; k++) {
        view_derive_steps();
        const ViewState was = view_state_save();
        if (const char* why = zoom_in(320, 240)) {
            EXPECT_STREQ(why, deep_zoom_refused);
            refused++;
            EXPECT_TRUE(same(deep_view, was.deep_view)) << "a refused zoom leaves the window";
        }
    }
    EXPECT_GT(refused, 0);
    view_derive_steps();
    const DeepView at_the_deepest = deep_view;
    zoom_out(320, 240);
    EXPECT_FALSE(same(deep_view, at_the_deepest)) << "a zoom out is never refused";
}

// A person at depth goes in and out all the time: the thousandth visit to a
// window must hold the bits of the first, and so cost what it did.
TEST(DeepView, ALongSessionAtOneDepthKeepsItsFirstPrecision)
{
    const ViewKept kept;
    open_screen(640, 480);
    max_iter = 300;
    deep_case_open({"", "0", "1", 100, 0.31, 0.27, 300});
    // A window a zoom made, which a zoom out rebuilds exactly.
    view_derive_steps();
    zoom_in(320, 240);
    view_derive_steps();
    const DeepView first = deep_view;
    const mpfr_prec_t bits = mpfr_get_prec(first.minr.get()), frame_bits = deep_frame.prec;
    const std::vector<uint8_t> first_frame = render_tile();
    unsigned seed = 12345;
    auto pixel = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(n));
    };
    for (int k = 0; k < 1000; k++) {
        const int x = pixel(640), y = pixel(480);
        view_derive_steps();
        zoom_in(x, y);
        view_derive_steps();
        zoom_out(x, y);
        ASSERT_TRUE(view_deep && same(deep_view, first)) << "pair " << k;
        ASSERT_EQ(mpfr_get_prec(deep_view.minr.get()), bits) << "pair " << k;
    }
    EXPECT_EQ(render_tile(), first_frame);
    EXPECT_EQ(deep_frame.prec, frame_bits);
    // A walk at one depth, in at one pixel and out at another: the bounds
    // move by whole steps, so their bits stay those of the first visit's
    // step and bounds.
    for (int k = 0; k < 1000; k++) {
        view_derive_steps();
        zoom_in(pixel(640), pixel(480));
        view_derive_steps();
        zoom_out(pixel(640), pixel(480));
        ASSERT_LE(mpfr_get_prec(deep_view.minr.get()), bits + 64) << "pair " << k;
    }
    view_derive_steps();
    EXPECT_EQ(deep_frame.prec, frame_bits);
}

struct LineCase {
    const char* what;
    std::vector<std::string> words;
    bool deep;
};

TEST(DeepView, CommandLine)
{
    const ViewKept kept;
    const std::string d40 = "0.3602404434376143632361252444495453084826"; // 40 digits
    std::string d300 = "-0.";
    for (int k = 0; k < 300; k++)
        d300 += char('0' + (k * 7 + 3) % 10);
    const std::string d300b =
        d300.substr(0, d300.size() - 1) + char(d300.back() == '9' ? '8' : d300.back() + 1);
    const LineCase cases[] = {
        {"40 digits, a window held by doubles", {"--", "-0.75", d40, "-0.5", "0.5"}, false},
        {"40 digits, 1e-30 wide",
         {"--", d40, d40.substr(0, 31) + "9", "0.1", "0.1000000000000000000000000000001"},
         true},
        {"300 digits, one ulp of the 300th digit apart",
         {"--", d300, d300b, "0.1", "0.1" + std::string(298, '0') + "1"},
         true},
        {"10,000 digits a 10,000th digit apart, past the 80-bit range",
         {"--", "0.5" + std::string(10000, '3'), "0.5" + std::string(9999, '3') + "4", "0", "1e-10000"},
         true},
    };
    for (const LineCase& c : cases) {
        ASSERT_EQ(parse(c.words), -1) << c.what;
        EXPECT_EQ(view_deep, c.deep) << c.what;
        // The doubles are those read today.
        EXPECT_EQ(view.minr, std::strtod(c.words[1].c_str(), nullptr)) << c.what;
        EXPECT_EQ(view.maxr, std::strtod(c.words[2].c_str(), nullptr)) << c.what;
        EXPECT_EQ(view.neg_mini, -std::strtod(c.words[3].c_str(), nullptr)) << c.what;
        if (!c.deep)
            continue;
        // Every digit read: the bound is the number rounded once to the view's bits.
        Mp exact(0.0, 65536);
        mpfr_set_str(exact.get(), c.words[1].c_str(), 10, MPFR_RNDN);
        mp_set_prec(exact, mpfr_get_prec(deep_view.minr.get()));
        EXPECT_TRUE(mpfr_equal_p(exact.get(), deep_view.minr.get())) << c.what;
    }
}

TEST(DeepView, HostileNumbers)
{
    const ViewKept kept;
    // Past the deepest zoom's digits, which one command-line word holds.
    std::string long_number = "0.5";
    long_number += std::string(130000, '3');
    std::string long_other = long_number;
    long_other.back() = '4';
    struct Hostile {
        const char* what;
        std::vector<std::string> words;
        int status;                 // -1: read
        const char* said = nullptr; // the line on standard error, as it begins
    };
    const char* const past_deepest = "tileview: the window is narrower than the deepest zoom supported";
    const Hostile cases[] = {
        {"130,000 digits, a window held by doubles", {"--", "-" + long_number, long_number}, -1},
        {"130,000 digits a 130,000th digit apart: past the deepest zoom, drawn on doubles as today",
         {"--", long_number, long_other, "0", "1e-130000"},
         -1,
         past_deepest},
        {"a step of 2^-330 million: past the deepest zoom at once, drawn on doubles",
         {"--", "0", "9e-99899992", "0", "1"},
         -1,
         past_deepest},
        {"a step of 2^-1000 million", {"--", "-1e-300000000", "1e-300000000"}, -1, past_deepest},
        {"below MPFR's range, which reads as 0", {"--", "0", "1e-400000000", "0", "1"}, -1, past_deepest},
        {"two bounds below MPFR's range", {"--", "1e-400000000", "2e-400000000", "0", "1"}, -1, past_deepest},
        {"axes 19,700 binary orders apart past the 80-bit range",
         {"--", "0", "1e-6020", "0", "1e-90"},
         -1,
         "tileview: the window's pixel steps lie more than 8000 binary orders apart below a step of "
         "2^-16000, which is not supported; it is drawn on doubles\n"},
        {"1e400 reads as infinity, as today", {"--", "-1e400", "1e400"}, -1},
        {"nan, as today", {"--", "nan", "0.5"}, -1},
        {"inf, as today", {"--", "-inf", "inf", "-1", "1"}, -1},
        {"not a number reads 0: a zero-wide window, as today", {"--", "x", "y"}, -1},
    };
    for (const Hostile& c : cases) {
        EXPECT_EQ(parse(c.words), c.status) << c.what;
        EXPECT_FALSE(view_deep) << c.what;
        EXPECT_EQ(view.maxr, std::strtod(c.words[2].c_str(), nullptr)) << c.what;
        if (c.said) {
            EXPECT_EQ(parse_errors.rfind(c.said, 0), 0u) << c.what << ": " << parse_errors;
        } else {
            EXPECT_EQ(parse_errors, "") << c.what;
        }
    }
}

TEST(DeepView, ViewofNumbersReopenExactly)
{
    const ViewKept kept;
    open_screen(640, 480);
    const long depths[] = {70, 400, 3000};
    for (long depth : depths) {
        deep_case_open({"", "-1.25066", "0.02012", depth, 0.1, 0.3, 100});
        // A tour: in and out at several pixels leaves bits below the step.
        const int clicks[][3] = {{1, 10, 10}, {1, 600, 400}, {0, 300, 20}, {1, 77, 333}, {0, 500, 100}};
        for (const auto& c : clicks) {
            view_derive_steps();
            if (c[0])
                zoom_in(c[1], c[2]);
            else
                zoom_out(c[1], c[2]);
        }
        ASSERT_TRUE(view_deep);
        const DeepView was = deep_view;
        Mp mini = was.neg_mini, maxi = was.neg_maxi;
        mpfr_neg(mini.get(), mini.get(), MPFR_RNDN);
        mpfr_neg(maxi.get(), maxi.get(), MPFR_RNDN);
        ASSERT_EQ(parse({"--", deep_view_number(was.minr), deep_view_number(was.maxr),
                         deep_view_number(mini), deep_view_number(maxi)}),
                  -1);
        EXPECT_TRUE(view_deep && same(deep_view, was)) << "depth 2^" << depth;
    }
}

// The first deep picture against the last double one, halved: deep pixel
// (2i, 2j) is the double picture's pixel (w/4 + i, h/4 + j).
struct Halved {
    double equal, near;
    double near_shifted; // the same against the double picture a pixel to the left
    int colours;
};

Halved compare_halved(void (*render)(), const View& start, int width, int height)
{
    open_screen(width, height);
    trace_setup();
    view = start;
    std::vector<uint8_t> last, first;
    auto draw = [&] {
        std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
        inside_hint = 0;
        view_derive_steps();
        render();
        return std::vector<uint8_t>(frame.pixels.begin(), frame.pixels.begin() + width * height);
    };
    for (int k = 0; k < 12 && !view_deep; k++) {
        last = draw();
        view_derive_steps();
        zoom_in(width / 2, height / 2);
    }
    EXPECT_TRUE(view_deep);
    first = draw();
    int equal = 0, near = 0, near_shifted = 0, total = 0;
    std::vector<bool> colours(256);
    for (int j = 0; j < height / 2; j++)
        for (int i = 0; i < width / 2; i++, total++) {
            const int a = first[size_t(2 * j * width + 2 * i)];
            const int b = last[size_t((height / 4 + j) * width + width / 4 + i)];
            equal += a == b;
            near += std::abs(a - b) <= 3 || std::abs(a - b) >= 253;
            const int s = last[size_t((height / 4 + j) * width + width / 4 + i + 1)];
            near_shifted += std::abs(a - s) <= 3 || std::abs(a - s) >= 253;
            colours[size_t(a)] = true;
        }
    int shown = 0;
    for (bool c : colours)
        shown += c;
    view_deep = false;
    trace_release();
    return {double(equal) / total, double(near) / total, double(near_shifted) / total, shown};
}

TEST(DeepView, FirstDeepPictureShowsTheLastDoubleOneHalved)
{
    const ViewKept kept;
    // traceview near i, where the counts change smoothly.
    max_iter = 200;
    Halved t = compare_halved(trace_render, {-0.7e-12, 1.3e-12, -1.0000000000008, -0.9999999999993},
                              320, 240);
    std::printf("traceview near i at the switch: %.1f %% of pixels equal, %.1f %% within 3 counts, %d colours\n",
                100 * t.equal, 100 * t.near, t.colours);
    EXPECT_GE(t.equal, 0.95);
    EXPECT_GT(t.colours, 3);
    // tileview's default view, where neighbouring pixels' counts scatter by
    // hundreds: the last double picture itself is off there (the reason for
    // the switch), so few pixels agree; but they agree in place far more than
    // a pixel over (34 % against 21 % measured), which a deep picture
    // misplaced by a pixel, or one of other counts, does not.
    max_iter = 10000;
    Halved d = compare_halved(tile_render, fixture_view_of(tileview_program.default_bounds), 320, 240);
    std::printf("tileview's default view at the switch: %.1f %% of pixels equal, %.1f %% within 3 counts "
                "(%.1f %% against the double picture a pixel over)\n",
                100 * d.equal, 100 * d.near, 100 * d.near_shifted);
    EXPECT_GT(d.near, d.near_shifted + 0.06);
}

// Share of pixels within 3 counts of the brute force + 2, tileview's
// counts running from its lockstep's iteration number (two above
// traceview's for the same escape); a count is its low byte, 0 inside.
double within3_of_brute(const std::vector<uint8_t>& pixels, const std::vector<int>& brute)
{
    int near = 0;
    for (size_t k = 0; k < brute.size(); k++) {
        const int expected = brute[k] == 0 ? 0 : (brute[k] + 2) & 0xFF;
        const int d = std::abs(int(pixels[k]) - expected);
        near += std::min(d, 256 - d) <= 3;
    }
    return double(near) / double(brute.size());
}

// tileview on the deep table, the seahorse just past doubles and down to the
// deepest zoom (where a tile's interpolation coefficients would leave the
// 80-bit range without the tiles' own units): no view stands further from
// the brute force than it does today.
TEST(DeepView, TileviewAgainstBruteForce)
{
    const ViewKept kept;
    // The shares within 3 on the 80-bit kernel (3 January), in deep_table's
    // order. The lanes in doubles round otherwise: a few pixels of a chaotic
    // view turn either way (on the seahorse 2^-50 wide, 3021 of 3072 pixels
    // against 3023), hence the slack. Beside the period-844 minibrot one
    // pixel of 768, which escapes after 44246 iterations, is drawn inside,
    // with the stops on cycles and without them.
    constexpr double slack = 0.001;
    const double table_floors[] = {0.9977, 0.9993, 0.9983, 0.9991, 0.9976, 0.9990,
                                   0.9916, 1.0,    1.0,    1.0,    0.9986};
    static_assert(std::size(table_floors) == std::size(deep_table));
    struct Floored {
        DeepSized s;
        double floor;
    };
    std::vector<Floored> views;
    for (size_t k = 0; k < std::size(deep_table); k++)
        views.push_back({deep_table[k], table_floors[k]});
    const Floored more[] = {
        {{{"the seahorse 2^-50 wide, -i 20000", "-0.7436438870371587", "0.1318259042053120", 52, 0, 0, 20000},
          64,
          48},
         0.9840},
        {{{"the seahorse 2^-52 wide, -i 20000", "-0.7436438870371587", "0.1318259042053120", 54, 0, 0, 20000},
          64,
          48},
         0.9622},
        {{{"i at 2^100", "0", "1", 100, 0.31, 0.27, 400}, 96, 72}, 0.9982},
        {{{"i at 2^9000", "0", "1", 9000, 0.31, 0.27, 8600}, 32, 24}, 0.9895},
        {{{"i at 2^12000", "0", "1", 12000, 0.31, 0.27, 11400}, 32, 24}, 0.9895},
        {{{"i at 2^15900", "0", "1", 15900, 0.31, 0.27, 15200}, 32, 24}, 0.9895},
    };
    views.insert(views.end(), std::begin(more), std::end(more));
    for (const Floored& v : views) {
        const DeepSized& s = v.s;
        open_screen(s.width, s.height);
        max_iter = s.c.limit;
        deep_case_open(s.c);
        const std::vector<uint8_t> pixels = render_tile();
        const std::vector<int> brute = brute_picture(s.width, s.height);
        const auto [lo, hi] = std::minmax_element(brute.begin(), brute.end());
        const double near = within3_of_brute(pixels, brute);
        std::printf("tileview deep, %s, against brute force: %.2f %% within 3 counts (at least %.2f %%), "
                    "counts %d to %d\n",
                    s.c.what, 100 * near, 100 * (v.floor - slack), *lo, *hi);
        EXPECT_GE(near, v.floor - slack) << s.c.what;
        // A view of one colour would prove nothing.
        EXPECT_GT(*hi - *lo, 4) << s.c.what;
    }
}

// Beside a point whose orbit lands on a repelling cycle the reference's
// stored points repeat while its exact orbit drifts off the cycle and
// escapes: both programs draw the brute force's picture there, not the one
// of the point itself (sampled pixels; tileview's counts within 3).
TEST(DeepView, BesideMisiurewiczPointsAsTheBruteForce)
{
    const ViewKept kept;
    const DeepCase cases[] = {
        // All outside, left of -2: every pixel escapes at 101 or 102.
        {"-2 - 2^-200, 2^-200 wide", "-2", "0", 202, 4, 0, 1000},
        {"-2 - 2^-3000, 2^-3000 wide", "-2", "0", 3002, 4, 0, 2000},
        {"beside a Misiurewicz point at 2^100", misiurewicz_3_1_re, misiurewicz_3_1_im, 100, 0.31,
         0.27, 600},
        {"beside it at 2^1000", misiurewicz_3_1_re, misiurewicz_3_1_im, 1000, -0.43, 0.19, 3000},
        {"on it at 2^1000", misiurewicz_3_1_re, misiurewicz_3_1_im, 1000, 0, 0, 3000},
    };
    const int width = 64, height = 48, stride = 4;
    for (const DeepCase& c : cases) {
        open_screen(width, height);
        max_iter = c.limit;
        deep_case_open(c);
        const std::vector<uint8_t> pixels = render_tile();
        const std::vector<int> brute = brute_samples(width, height, stride);
        const std::vector<int> tiled =
            brute_sampled({pixels.begin(), pixels.end()}, width, height, stride);
        const std::vector<int> traced_samples =
            brute_sampled(traced(frame, width, height), width, height, stride);
        int equal = 0, near = 0, lo = 1 << 30, hi = 0;
        for (size_t k = 0; k < brute.size(); k++) {
            equal += traced_samples[k] == brute[k];
            const int d = std::abs(tiled[k] - (brute[k] & 0xFF));
            near += d <= 3 || d >= 253;
            lo = std::min(lo, brute[k]);
            hi = std::max(hi, brute[k]);
        }
        const double n = double(brute.size());
        std::printf("%-38s brute force %d to %d; traceview %.1f %% equal, tileview %.1f %% within 3 "
                    "(of %zu pixels); the reference %lld long, period %lld\n",
                    c.what, lo, hi, 100 * equal / n, 100 * near / n, brute.size(),
                    (long long)deep_reference_length, (long long)deep_reference_period);
        EXPECT_GE(equal / n, 0.995) << c.what;
        EXPECT_GE(near / n, 0.95) << c.what;
    }
}

// tileview's deep finishing and its lockstep take the steps: its frames keep
// their counts, and stand as close to the brute force as without them.
TEST(DeepView, TileviewWithTheStepsAsWithout)
{
    const PathsKept paths_kept;
    const ViewKept kept;
    struct Sized {
        DeepCase c;
        int width, height;
        bool jumps; // the lockstep crosses iterations by steps
    };
    const Sized cases[] = {
        {{"i at 2^60", "0", "1", 60, 0.31, 0.27, 200}, 160, 120, false},
        {{"i at 2^200", "0", "1", 200, -0.43, 0.19, 400}, 160, 120, false},
        {{"i at 2^1000", "0", "1", 1000, 0.22, -0.35, 1200}, 160, 120, false},
        {{"i at 2^5000", "0", "1", 5000, -0.17, 0.41, 4600}, 160, 120, false},
        {{"the reference on i, 2^1000", "0", "1", 1000, 0, 0, 1200}, 160, 120, false},
        {{"the reference escapes early, 2^1000", "0", "1", 1000, -1.8, 1.3, 1200}, 160, 120, false},
        {{"a reference that passes near 0, 2^60", "-1.99999999999", "0", 60, 0, 0, 600}, 160, 120, false},
        {minibrot_1002, 160, 120, true},
    };
    for (const Sized& s : cases) {
        open_screen(s.width, s.height);
        max_iter = s.c.limit;
        deep_case_open(s.c);
        tile_counters = {};
        const std::vector<uint8_t> with = render_tile();
        const uint64_t jumped = tile_counters.jumped;
        render_paths.deep_steps = false;
        tile_counters = {};
        const std::vector<uint8_t> without = render_tile();
        EXPECT_EQ(tile_counters.jumped, 0u) << s.c.what;
        render_paths.deep_steps = true;
        const std::vector<int> a(with.begin(), with.end()), b(without.begin(), without.end());
        const Agreement same = agreement(a, b, s.width, s.height);
        std::printf("tileview on %s: with and without the steps %.2f %% equal, largest patch %d; the "
                    "lockstep crossed %llu iterations by steps, all its tiles'\n",
                    s.c.what, 100 * same.equal, same.largest_patch, (unsigned long long)jumped);
        EXPECT_GE(same.equal, 0.999) << s.c.what;
        EXPECT_LE(same.largest_patch, 16) << s.c.what;
        if (s.jumps) {
            EXPECT_GT(jumped, 0u) << s.c.what;
        }
    }

    open_screen(48, 36);
    max_iter = minibrot_1002.limit;
    deep_case_open(minibrot_1002);
    const std::vector<uint8_t> with = render_tile();
    render_paths.deep_steps = false;
    const std::vector<uint8_t> without = render_tile();
    render_paths.deep_steps = true;
    const std::vector<int> brute = brute_picture(48, 36);
    std::vector<int> low(brute.size());
    for (size_t k = 0; k < brute.size(); k++)
        low[k] = brute[k] & 0xFF;
    const std::vector<int> a(with.begin(), with.end()), b(without.begin(), without.end());
    const Agreement to_brute = agreement(a, low, 48, 36), before = agreement(b, low, 48, 36);
    std::printf("tileview on %s against the brute force: %.1f %% equal, %.1f %% within 3 counts "
                "(without the steps %.1f %% and %.1f %%)\n",
                minibrot_1002.what, 100 * to_brute.equal, 100 * to_brute.within3,
                100 * before.equal, 100 * before.within3);
    EXPECT_GE(to_brute.within3, before.within3 - 0.001);
}

// Share of pixels within 3 counts of every pixel iterated on its own (the
// deep kernel from c in the deep view, the shallow one in doubles).
double within3_of_every_pixel(const std::vector<uint8_t>& pixels)
{
    const int width = screen.width, n = screen.width * screen.height;
    const View v = view;
    const bool deep = view_deep;
    int near = 0;
#pragma omp parallel for reduction(+ : near) schedule(dynamic)
    for (int k = 0; k < n; k++) {
        inside_hint = 0;
        const int x = k % width, y = k / width;
        const int count = deep ? deep_iterate_point(deep_frame.minr + deep_frame.step_r_ld * x,
                                                    deep_frame.neg_maxi + deep_frame.step_i_ld * y)
                               : iterate_point(v.minr + step_r * x, v.neg_maxi + step_i * y);
        const int d = std::abs(int(pixels[size_t(k)]) - (count & 0xFF));
        near += d <= 3 || d >= 253;
    }
    return double(near) / n;
}

TEST(DeepView, TileviewDeepAsCloseAsShallow)
{
    const ViewKept kept;
    // tileview's default view, where neighbouring counts scatter by hundreds,
    // in doubles; then three zooms past the switch, deep.
    open_screen(320, 240);
    max_iter = 10000;
    view = fixture_view_of(tileview_program.default_bounds);
    view_deep = false;
    const double shallow = within3_of_every_pixel(render_tile());
    int zooms = 0;
    while (zooms < 20 && !view_deep) {
        view_derive_steps();
        zoom_in(160, 120);
        zooms++;
    }
    for (int k = 0; k < 3; k++) {
        view_derive_steps();
        zoom_in(160, 120);
    }
    ASSERT_TRUE(view_deep);
    const double deep = within3_of_every_pixel(render_tile());
    std::printf("tileview within 3 counts of every pixel iterated: default view on doubles %.1f %%, "
                "three zooms past the switch deep %.1f %%\n",
                100 * shallow, 100 * deep);
    EXPECT_GE(deep, shallow - 0.02);
}

TEST(DeepView, TitleFigures)
{
    const ViewKept kept;
    open_screen(640, 480);
    deep_case_open({"", "-0.75", "0.125", 200, 0, 0, 100});
    // 4 * 2^-200 wide; a step of 2^-200 / 160, 62.4 decimal digits down.
    EXPECT_DOUBLE_EQ(deep_view_log2_width(), -198.0);
    EXPECT_EQ(deep_view_step_decimals(DeepAxis::real), 63);
    const std::string re = deep_view_centre_text(DeepAxis::real, 63),
                      im = deep_view_centre_text(DeepAxis::imaginary, 63);
    EXPECT_EQ(re, "-0.75" + std::string(61, '0'));
    EXPECT_EQ(im, "0.125" + std::string(60, '0'));
}

TEST(DeepView, TileviewOnEveryProcessorAsOnOne)
{
    const ViewKept kept;
    const DeepCase cases[] = {
        {"i at 2^300", "0", "1", 300, 0.31, 0.27, 1000},
        {"the antenna at 2^80", "-1.99999999999", "0", 80, 0.1, 0.2, 2000},
    };
    for (const DeepCase& c : cases) {
        open_screen(800, 600);
        max_iter = c.limit;
        deep_case_open(c);
        vpc_set_cpu_count(1);
        const std::vector<uint8_t> one = render_tile();
        vpc_set_cpu_count(7);
        EXPECT_EQ(render_tile(), one) << c.what;
        vpc_set_cpu_count(0);
    }
}

// tileview's pixels inside a minibrot stop on the period of the reference on
// its nucleus: the frames are those of iterating all the way.
TEST(DeepView, TileviewInsideJumpsExactly)
{
    const PathsKept paths_kept;
    const ViewKept kept;
    const DeepCase cases[] = {
        {"period 3, its cusp in view", "-1.754877666246692760049508896358528692", "0", 8, 0, 0, 3000},
        {"inside period 3 at 2^96", "-1.754877666246692760049508896358528692", "0", 96, 0, 0, 3000},
    };
    for (const DeepCase& c : cases) {
        open_screen(320, 240);
        max_iter = c.limit;
        deep_case_open(c);
        const std::vector<uint8_t> jumped = render_tile();
        EXPECT_GT(deep_reference_period, 0) << c.what;
        render_paths.period_stop = false;
        EXPECT_EQ(render_tile(), jumped) << c.what;
        render_paths.period_stop = true;
    }
}

} // namespace
