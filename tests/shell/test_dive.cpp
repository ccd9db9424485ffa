// The deeper dives on their own: the wheel about the pointer, Shift+click
// by 16 and Back typed many times during a render, through the shell's own
// actions as input_interact and viewof use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "deep/reference.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_keyboard.h"
#include "platform/vpc.h"
#include "shell/autolimit.h"
#include "shell/explore.h"
#include "shell/input.h"
#include "shell/state.h"
#include "shell/where.h"
#include "shell/zoom.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tests/support/view_kept.h"
#include "view/deep_view.h"

namespace {

// The bounds of the window shown, on both kinds, in MPFR.
struct Bounds {
    Mp minr, maxr, neg_maxi, neg_mini;
};
Bounds bounds_now()
{
    const ViewState s = view_state_save();
    if (s.deep)
        return {s.deep_view.minr, s.deep_view.maxr, s.deep_view.neg_maxi, s.deep_view.neg_mini};
    return {Mp(s.view.minr), Mp(s.view.maxr), Mp(s.view.neg_maxi), Mp(s.view.neg_mini)};
}

constexpr mpfr_prec_t work_bits = 4096;

// The steps the renderers read, on both kinds.
struct Steps {
    Mp r, i;
};
Steps steps_now()
{
    if (view_deep)
        return {deep_frame.step_r, deep_frame.step_i};
    return {Mp(step_r), Mp(step_i)};
}

// lo + (hi - lo) * pixel / size, and back: where a point lies in pixels.
Mp point_at(const Mp& lo, const Mp& hi, int pixel, int size)
{
    Mp p(0.0, work_bits);
    mpfr_sub(p.get(), hi.get(), lo.get(), MPFR_RNDN);
    mpfr_mul_si(p.get(), p.get(), pixel, MPFR_RNDN);
    mpfr_div_si(p.get(), p.get(), size, MPFR_RNDN);
    mpfr_add(p.get(), p.get(), lo.get(), MPFR_RNDN);
    return p;
}
double pixel_of(const Mp& lo, const Mp& hi, const Mp& p, int size)
{
    Mp a(0.0, work_bits), b(0.0, work_bits);
    mpfr_sub(a.get(), p.get(), lo.get(), MPFR_RNDN);
    mpfr_sub(b.get(), hi.get(), lo.get(), MPFR_RNDN);
    mpfr_div(a.get(), a.get(), b.get(), MPFR_RNDN);
    return mp_double(a) * size;
}

void open_window(const char* const words[4], bool deep = false)
{
    const double defaults[4] = {-2.5, 1.5, -1.5, 1.5};
    fixture_set_view(std::strtod(words[0], nullptr), std::strtod(words[1], nullptr),
                     std::strtod(words[2], nullptr), std::strtod(words[3], nullptr));
    if (deep)
        ASSERT_TRUE(deep_view_open(words, defaults, 640, 480));
    else
        view_state_restore({view, false, {}});
    max_iter = 2000;
    explore_start();
}

// A window on c = i at 2^1000: every digit of its bounds, 2^-998 = 4 *
// 2^-1000 wide and 0.75 of that high, as the program writes them.
struct DeepWords {
    std::string minr, maxr, mini, maxi;
};
DeepWords deep_words_near_i()
{
    auto digits = [](long numerator, long exponent, int plus) {
        Mp t(0.0, 1100);
        mpfr_set_si_2exp(t.get(), numerator, exponent, MPFR_RNDN);
        mpfr_add_si(t.get(), t.get(), plus, MPFR_RNDN);
        char* text = nullptr;
        mpfr_asprintf(&text, "%.1100Rf", t.get());
        std::string out = text;
        mpfr_free_str(text);
        return out;
    };
    return {digits(-1, -999, 0), digits(1, -999, 0), digits(-3, -1001, 1), digits(3, -1001, 1)};
}

// The whole set, a valley at 2^20 and the window on c = i at 2^1000.
struct Window {
    const char* what;
    const char* words[4];
    bool deep;
};
std::vector<Window> three_windows(const DeepWords& d)
{
    return {
        {"the whole set", {"-2.5", "1.5", "-1.5", "1.5"}, false},
        {"a valley at 2^20",
         {"-0.7500019073486328", "-0.7499980926513672", "0.1", "0.1000028610229492"},
         false},
        {"c = i at 2^1000", {d.minr.c_str(), d.maxr.c_str(), d.mini.c_str(), d.maxi.c_str()}, true},
    };
}

TEST(Wheel, KeepsThePointersPointWithinAPixelAtDoublesAndAtDepth)
{
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    const DeepWords d = deep_words_near_i();
    const std::vector<Window> windows = three_windows(d);
    const int pointers[][2] = {{0, 0}, {639, 479}, {320, 240}, {123, 77}, {501, 333}, {1, 478}};
    double worst = 0;
    for (const auto& w : windows) {
        for (int way : {-1, 1}) {
            for (const auto& at : pointers) {
                open_window(w.words, w.deep);
                ASSERT_EQ(view_state_save().deep, w.deep) << w.what;
                view_derive_steps();
                Bounds b = bounds_now();
                Mp pr = point_at(b.minr, b.maxr, at[0], 640);
                Mp pi = point_at(b.neg_maxi, b.neg_mini, at[1], 480);
                explore_wheel(way, at[0], at[1]);
                Bounds n = bounds_now();
                const double x = pixel_of(n.minr, n.maxr, pr, 640);
                const double y = pixel_of(n.neg_maxi, n.neg_mini, pi, 480);
                const std::string what = std::string(w.what) + (way < 0 ? ", up at " : ", down at ") +
                                         std::to_string(at[0]) + " " + std::to_string(at[1]);
                // A pixel, and the doubles' rounding of a window 2^20 deep.
                EXPECT_LE(std::fabs(x - at[0]), 1 + 1e-6) << what << ": lands at x " << x;
                EXPECT_LE(std::fabs(y - at[1]), 1 + 1e-6) << what << ": lands at y " << y;
                worst = std::max({worst, std::fabs(x - at[0]), std::fabs(y - at[1])});
                // Twice narrower (wider), and one step in the history.
                Mp wide_old(0.0, work_bits), wide_new(0.0, work_bits);
                mpfr_sub(wide_old.get(), b.maxr.get(), b.minr.get(), MPFR_RNDN);
                mpfr_sub(wide_new.get(), n.maxr.get(), n.minr.get(), MPFR_RNDN);
                mpfr_div(wide_new.get(), wide_new.get(), wide_old.get(), MPFR_RNDN);
                EXPECT_NEAR(mp_double(wide_new), way < 0 ? 0.5 : 2.0, 1e-12) << what;
                explore_key(bios_key_backspace);
                Bounds back = bounds_now();
                EXPECT_TRUE(mpfr_equal_p(back.minr.get(), b.minr.get()) &&
                            mpfr_equal_p(back.neg_mini.get(), b.neg_mini.get()))
                    << what << ": Backspace returns";
            }
        }
    }
    std::printf("the pointer's point lands at most %.9f pixels from the pointer\n", worst);
}

// Shift+click: the window of four clicks, the first at the pixel and three
// at the centre, each with the steps of the window before; one step back.
// At depth the windows between are the arithmetic's alone: the dive
// computes no reference orbit, which only the render of the last one needs.
TEST(Dive, IsFourZoomsInAtOnceAndOneStep)
{
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    const DeepWords d = deep_words_near_i();
    std::vector<Window> windows = three_windows(d);
    windows.erase(windows.begin() + 1);
    for (const auto& w : windows)
        for (const auto& at : {std::pair{200, 150}, std::pair{639, 0}}) {
            const std::string what = std::string(w.what) + " at " + std::to_string(at.first);
            open_window(w.words, w.deep);
            view_derive_steps();
            const Bounds start = bounds_now();
            for (int k = 0; k < 4; k++) {
                explore_click(MouseClick::left, k ? 320 : at.first, k ? 240 : at.second);
                view_derive_steps();
            }
            const ViewState clicked = view_state_save();
            const Bounds four = bounds_now();
            open_window(w.words, w.deep);
            view_derive_steps();
            const uint64_t orbits = deep_reference_generation;
            explore_dive(at.first, at.second);
            EXPECT_EQ(deep_reference_generation, orbits) << what << ": no orbit for the windows between";
            const ViewState dived = view_state_save();
            const Bounds dive = bounds_now();
            EXPECT_EQ(std::memcmp(&dived.view, &clicked.view, sizeof(View)), 0) << what;
            EXPECT_EQ(dived.deep, clicked.deep) << what;
            EXPECT_TRUE(mpfr_equal_p(dive.minr.get(), four.minr.get()) &&
                        mpfr_equal_p(dive.maxr.get(), four.maxr.get()) &&
                        mpfr_equal_p(dive.neg_maxi.get(), four.neg_maxi.get()) &&
                        mpfr_equal_p(dive.neg_mini.get(), four.neg_mini.get()))
                << what;
            explore_key(bios_key_backspace);
            const Bounds back = bounds_now();
            EXPECT_TRUE(mpfr_equal_p(back.minr.get(), start.minr.get()) &&
                        mpfr_equal_p(back.neg_mini.get(), start.neg_mini.get()))
                << what << ": one step back undoes the dive";
        }
}

// The arrows move the window by a quarter of the screen: the new window's
// pixel (x, y) is the old one's (x + dx, y + dy), exactly at 2^1000 (the
// same width, the same steps) and within the doubles' rounding on them;
// one step in the history.
TEST(Pan, TheArrowsMoveByAQuarterScreenOntoThePixelsGrid)
{
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    const DeepWords d = deep_words_near_i();
    const std::vector<Window> windows = three_windows(d);
    const struct {
        uint16_t key;
        int dx, dy;
    } arrows[] = {{bios_key_right, 160, 0},
                  {bios_key_left, -160, 0},
                  {bios_key_down, 0, 120},
                  {bios_key_up, 0, -120}};
    for (const auto& w : windows)
        for (const auto& a : arrows) {
            const std::string what =
                std::string(w.what) + ", moved " + std::to_string(a.dx) + " " + std::to_string(a.dy);
            open_window(w.words, w.deep);
            view_derive_window();
            const Bounds b = bounds_now();
            const Steps before = steps_now();
            ASSERT_TRUE(explore_key(a.key)) << what;
            EXPECT_EQ(view_state_save().deep, w.deep) << what;
            view_derive_window();
            const Bounds n = bounds_now();
            const Steps after = steps_now();
            // A pixel as the renderers place it: the bound plus the step times the pixel.
            auto at = [](const Mp& lo, const Mp& step, int pixel) {
                Mp p(0.0, work_bits);
                mpfr_mul_si(p.get(), step.get(), pixel, MPFR_RNDN);
                mpfr_add(p.get(), p.get(), lo.get(), MPFR_RNDN);
                return p;
            };
            for (const auto& [x, y] : {std::pair{0, 0}, {123, 77}, {480, 360}}) {
                const Mp old_r = at(b.minr, before.r, x + a.dx),
                         old_i = at(b.neg_maxi, before.i, y + a.dy);
                const Mp new_r = at(n.minr, after.r, x), new_i = at(n.neg_maxi, after.i, y);
                if (w.deep) {
                    EXPECT_TRUE(mpfr_equal_p(before.r.get(), after.r.get()) &&
                                mpfr_equal_p(before.i.get(), after.i.get()))
                        << what << ": the steps stay";
                    EXPECT_TRUE(mpfr_equal_p(old_r.get(), new_r.get()) &&
                                mpfr_equal_p(old_i.get(), new_i.get()))
                        << what << ": pixel " << x << " " << y;
                } else {
                    EXPECT_NEAR(pixel_of(b.minr, b.maxr, new_r, 640), x + a.dx, 1e-6) << what;
                    EXPECT_NEAR(pixel_of(b.neg_maxi, b.neg_mini, new_i, 480), y + a.dy, 1e-6) << what;
                }
            }
            explore_key(bios_key_backspace);
            const Bounds back = bounds_now();
            EXPECT_TRUE(mpfr_equal_p(back.minr.get(), b.minr.get()) &&
                        mpfr_equal_p(back.neg_mini.get(), b.neg_mini.get()))
                << what << ": one step back";
        }
}

// 200 Backspaces typed while a render runs (the buffer holds 15 keys) are
// taken at the next poll as one run: 200 steps back in one render.
TEST(Keys, TwoHundredBackspacesDuringARenderAre200StepsBack)
{
    vpc_machine_reset(VpcConfig{});
    vpc_session_reset();
    PlainScreen s;
    plain_screen_open(s, 40, 32);
    fixture_set_view(-2.0, 1.0, -1.2, 1.2);
    view_state_restore({view, false, {}});
    explore_start();
    std::vector<View> shown{view};
    for (int k = 0; k < 300; k++) {
        view_derive_steps();
        explore_click(k % 3 == 2 ? MouseClick::right : MouseClick::left, 10 + k % 20, 8 + k % 16);
        shown.push_back(view);
    }
    for (int k = 0; k < 200; k++)
        vpc_keyboard_type(bios_key_backspace);
    vpc_keyboard_type(bios_key_plus);
    vpc_mouse_push({0, 20, 10});
    const int limit = max_iter;
    input_interact();
    EXPECT_EQ(std::memcmp(&view, &shown[100], sizeof(View)), 0) << "200 steps back from 300";
    EXPECT_EQ(max_iter, limit) << "the + after the run waits for the next poll";
    vpc_mouse_push({0, 20, 10});
    input_interact();
    EXPECT_EQ(max_iter, explore_more_iterations(limit));
}

// The rule's measure: black pixels with an escaping 4-neighbour among all
// pixels with one; a picture without an escape counts whole. It reads the
// counts: the escapes here have count 512, whose entry today is the
// inside's 0.
TEST(Autolimit, MeasuresTheBlackBesideEscapesAndTheTitleSaysAuto)
{
    PlainScreen s;
    plain_screen_open(s, 6, 4);
    shade_keep_escapes(true);
    const char* rows[] = {"000000", "001100", "000000", "000000"};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
            shade_plot(x, y, rows[y][x] == '1' ? 512 : 0);
    EXPECT_EQ(s.at(2, 1), 0) << "today's entry of 512";
    AutolimitEdge e = autolimit_measure();
    // The two escapes touch each other and six black pixels around them.
    EXPECT_EQ(e.touching, 8);
    EXPECT_EQ(e.black, 6);
    shade_clear_escapes();
    e = autolimit_measure();
    EXPECT_EQ(e.touching, 24);
    EXPECT_EQ(e.black, 24);

    plain_screen_open(s, 640, 480);
    shade_keep_escapes(true);
    const double traceview_default[4] = {-2.5, 1.5, -1.5, 1.5};
    where_start("traceview", traceview_default);
    fixture_set_view(-2.5, 1.5, -1.5, 1.5);
    view_state_restore({view, false, {}});
    max_iter = 2432;
    EXPECT_FALSE(autolimit_render_again()) << "off at start";
    char title[vpc_title_limit + 1];
    where_format_title(title, sizeof title);
    EXPECT_EQ(std::string(title), "traceview - zoom 2^0 - centre -0.500 + 0.000i - limit 2432");
    ASSERT_TRUE(autolimit_key(bios_key_auto));
    where_format_title(title, sizeof title);
    EXPECT_EQ(std::string(title), "traceview - zoom 2^0 - centre -0.500 + 0.000i - limit 2432 auto");
    // All black: doubled and rendered again, until a doubling gains nothing.
    EXPECT_TRUE(autolimit_render_again());
    EXPECT_EQ(max_iter, 4864);
    EXPECT_FALSE(autolimit_render_again()) << "the black stayed: the set's";
    EXPECT_EQ(max_iter, 4864);
    EXPECT_FALSE(autolimit_render_again()) << "and not again for the same share";
    ASSERT_TRUE(autolimit_key(bios_key_auto));
    EXPECT_FALSE(autolimit_on());
    EXPECT_FALSE(autolimit_key(bios_key_home));
    shade_keep_escapes(false);
}

// The limit comes down to each depth's own, at every depth to the deepest
// zoom: past the table's end all depths would share one entry, and a
// picture between two deep ones would keep the deeper one's limit.
TEST(Autolimit, ComesDownToEachDepthsOwnToTheDeepestZoom)
{
    const ViewKept kept;
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    const double traceview_default[4] = {-2.5, 1.5, -1.5, 1.5};
    where_start("traceview", traceview_default);
    // The deepest window there is: a pixel step just above 2^-400000.
    deep_case_open({"", "0", "1", -deep_min_step_exponent - 8, 0, 0, 100});
    ASSERT_TRUE(deep_view_supported(deep_view, 640, 480));
    const int deepest = where_depth();
    ASSERT_GT(deepest, 16384);
    const struct {
        const char* what;
        int shallow, deep;
    } cases[] = {
        {"near the start", 3, 4},
        {"where 80 bits end", 16000, 16001},
        {"one depth apart across 2^-16384", 16383, 16384},
        {"far past it", 200000, 300000},
        {"the deepest zoom and the one before it", deepest - 1, deepest},
    };
    autolimit_start(100);
    ASSERT_TRUE(autolimit_key(bios_key_auto));
    for (const auto& c : cases) {
        max_iter = 400;
        autolimit_follow(c.shallow);
        autolimit_settled(c.shallow);
        max_iter = 3200; // as doublings deeper in leave it
        autolimit_follow(c.deep);
        autolimit_settled(c.deep);
        autolimit_follow(c.shallow);
        EXPECT_EQ(max_iter, 400) << c.what;
    }
    // A depth past the table's ends takes the end's entry.
    max_iter = 5000;
    autolimit_follow(1 << 30);
    autolimit_settled(1 << 30);
    autolimit_follow(-(1 << 30));
    EXPECT_EQ(max_iter, 100) << "below every depth remembered: the start's limit";
    ASSERT_TRUE(autolimit_key(bios_key_auto));
}

} // namespace
