// The explorer's parts on their own: the history of Views, the limit keys,
// the title's depth and centre.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "shell/explore.h"
#include "shell/history.h"
#include "shell/state.h"
#include "shell/where.h"
#include "tests/support/fixture.h"
#include "view/deep_view.h"

namespace {

// Exercises the history of views, the limit arithmetic, the explorer's keys and the title text.
// The history tests mark each entry with a number through numbered() and read it back with
// number_of(), so that a whole walk can be compared as one string. The key and title tests work on
// the shell's global state instead, so they open a screen, set the view and limit, and call the
// matching start function first. Where a click or a title needs the steps of a view, they are
// derived again after that view changes.
ViewState numbered(int k) { return {View{double(k), double(k) + 1, -double(k), 1}, false, {}}; }
int number_of(const ViewState& v) { return int(v.view.minr); }

// A walk through the history: 'g' goes to the next number, 'b' back, 'f'
// forward; each step records the current entry's number (or '-' where back
// or forward found nothing).
std::string walk(const char* steps)
{
    // The history outlives a call, so each walk starts it afresh with entry 0.
    history_start(numbered(0));
    int next = 1, current = 0;
    std::string seen;
    for (const char* s = steps; *s; s++) {
        ViewState v{};
        bool moved = true;
        if (*s == 'g') {
            history_go(numbered(next));
            // next never goes back, so a step made after going back gets a number not seen before:
            // the last g of "gggbbg" records 4, not 2.
            current = next++;
        } else if (*s == 'b' || *s == 'f') {
            // When nothing is found, current keeps its number and v is not read.
            moved = *s == 'b' ? history_back(&v) : history_forward(&v);
            if (moved)
                current = number_of(v);
        }
        seen += moved ? std::to_string(current) : std::string("-");
        seen += ' ';
    }
    return seen;
}

TEST(History, BackForwardAndANewStepDropTheForwardEntries)
{
    // In "gggbbgbb" three steps reach 3 and two backs give 2 and 1. The new step, 4, takes the
    // place of 2 and 3, so the next two backs give 1 and 0.
    const struct {
        const char* what;
        const char* steps;
        const char* seen;
    } cases[] = {
        {"back at the start finds nothing", "bf", "- - "},
        {"back through every step, then forward again", "gggbbbbfff", "1 2 3 2 1 0 - 1 2 3 "},
        {"forward past the newest finds nothing", "ggbff", "1 2 1 2 - "},
        {"a new step after back drops the forward entries", "gggbbgff", "1 2 3 2 1 4 - - "},
        {"back after that returns to where the step was made", "gggbbgbb", "1 2 3 2 1 4 1 0 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk(c.steps), c.seen) << c.what;
}

TEST(History, WhenFullTheOldestGoAndHomeStays)
{
    history_start(numbered(0));
    // Ten steps more than the capacity, so that the oldest entries have to go.
    int steps = history_capacity + 10;
    for (int k = 1; k <= steps; k++)
        history_go(numbered(k));
    ViewState v{};
    int backs = 0, last = steps;
    while (history_back(&v)) {
        ASSERT_EQ(number_of(v), last - 1);
        last--;
        backs++;
    }
    // The current entry counts towards the capacity, so one back fewer is possible. The walk ends
    // at number 11; had nothing been dropped, it would have reached 0.
    EXPECT_EQ(backs, history_capacity - 1) << "the newest entries, all of them";
    // Entry 0 can no longer be reached by going back, so home must not depend on the entries that
    // remain.
    EXPECT_EQ(number_of(history_home()), 0);
    // As many steps forward as there were back must end at the newest entry again.
    for (int k = 1; k < history_capacity; k++)
        ASSERT_TRUE(history_forward(&v));
    EXPECT_EQ(number_of(v), steps);
}

// The entries are the Views bit for bit: -0.0, NaN and the last bits survive.
TEST(History, KeepsEveryBitOfAView)
{
    View odd{-0.0, std::nextafter(1.0, 2.0), std::nan(""), -1e-300};
    history_start({odd, false, {}});
    history_go(numbered(1));
    ViewState v{};
    ASSERT_TRUE(history_back(&v));
    // The bytes are compared because == would take -0.0 for 0.0 and find NaN unequal to itself.
    EXPECT_EQ(std::memcmp(&v.view, &odd, sizeof odd), 0);
}

TEST(Limit, PlusDoublesMinusHalvesNeverBelowEightAndNeitherOverflows)
{
    // Plus gives at least 8, so 3 becomes 8 and not 6, and stops at INT_MAX, which 1 << 30 doubled
    // would pass by one. Minus rounds down but not below 8, so 9 gives 8 and not 4; a limit
    // already under 8 stays as it is, since raising it would make minus add iterations.
    const struct {
        int limit, more, fewer;
    } cases[] = {
        {152, 304, 76},
        {10000, 20000, 5000},
        {9, 18, 8},
        {8, 16, 8},
        {5, 10, 5},
        {3, 8, 3},
        {0, 8, 0},
        {-5, 8, -5},
        {INT_MAX, INT_MAX, INT_MAX / 2},
        {1 << 30, INT_MAX, 1 << 29},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explore_more_iterations(c.limit), c.more) << c.limit;
        EXPECT_EQ(explore_fewer_iterations(c.limit), c.fewer) << c.limit;
    }
    // + then - gives the limit back, wherever doubling does not saturate.
    for (int limit : {8, 9, 152, 600, 10000, 1 << 29})
        EXPECT_EQ(explore_fewer_iterations(explore_more_iterations(limit)), limit);
}

// The keys through the shell's own action, as input_interact and viewof use it.
TEST(Keys, BackForwardHomeAndTheLimitActOnTheShellsState)
{
    PlainScreen s;
    // The steps are the view's width and height divided by the screen's, so a screen must be open
    // before they are derived.
    plain_screen_open(s, 640, 480);
    fixture_set_view(-2.5, 1.5, -1.5, 1.5);
    max_iter = 152;
    // This makes the current view both the first entry and home, so the view has to be set before
    // it.
    explore_start();
    const View home = view;
    // shown[k] is the view after k clicks, with home at index 0.
    std::vector<View> shown{view};
    for (int k = 0; k < 3; k++) {
        // A click uses the steps of the view it is made on; those left from the view before would
        // place the new window wrongly.
        view_derive_steps();
        explore_click(k == 1 ? MouseClick::right : MouseClick::left, 100 + 50 * k, 300 - 40 * k);
        shown.push_back(view);
    }
    auto same = [](const View& a, const View& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(explore_key(bios_key_backspace));
    EXPECT_TRUE(same(view, shown[2]));
    EXPECT_TRUE(explore_key(bios_key_backspace));
    EXPECT_TRUE(same(view, shown[1]));
    EXPECT_TRUE(explore_key(bios_key_shift_backspace));
    EXPECT_TRUE(same(view, shown[2]));
    EXPECT_TRUE(explore_key(bios_key_home));
    EXPECT_TRUE(same(view, home));
    EXPECT_TRUE(explore_key(bios_key_backspace)) << "Home is a step: back returns from it";
    EXPECT_TRUE(same(view, shown[2]));
    EXPECT_TRUE(explore_key(bios_key_plus));
    EXPECT_EQ(max_iter, 304);
    // From 304, two halvings pass 152 and end at 76.
    EXPECT_TRUE(explore_key(bios_key_minus));
    EXPECT_TRUE(explore_key(bios_key_minus));
    EXPECT_EQ(max_iter, 76);
    EXPECT_TRUE(same(view, shown[2])) << "the limit keys leave the View alone";
    EXPECT_FALSE(explore_key(0x1C0D));
}

TEST(Where, DepthCountsFromTheProgramsDefaultView)
{
    const double traceview_default[4] = {-2.5, 1.5, -1.5, 1.5};
    where_start("traceview", traceview_default);
    // Depth is the base-2 logarithm of the default width, 4, over the view's width without its
    // sign, rounded to the nearest whole number. A width of 0.0625 gives 64, so 6; a width of 1.5
    // gives about 2.67, whose logarithm 1.42 rounds to 1. The height plays no part: the view of
    // depth 6 is 1 high. A width of zero or NaN has no usable logarithm and counts as 0.
    const struct {
        const char* what;
        View v;
        int depth;
    } cases[] = {
        {"the default view", {-2.5, 1.5, -1.5, 1.5}, 0},
        {"a quarter as wide, elsewhere", {0, 1, 0, 0.75}, 2},
        {"reversed bounds", {1, 0, 0, 1}, 2},
        {"twice as wide", {-4, 4, -3, 3}, -1},
        {"viewof's line after 6 zooms", {-0.86874999999999991, -0.80624999999999991, 0, 1}, 6},
        {"between powers: the nearest", {0, 1.5, 0, 1}, 1},
        {"no width", {1, 1, 0, 1}, 0},
        {"NaN", {std::nan(""), 1, 0, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(where_zoom_depth(c.v), c.depth) << c.what;
}

TEST(Where, TheCentreHasTheDigitsItsStepNeeds)
{
    // The decimals are those needed to tell one step from the next: 4.0 / 640 is 0.00625 and needs
    // three, 0.011 needs two, and 20 needs none. A text that would grow too long keeps its
    // beginning and its last eight digits with dots between. A step of 0 sets no such count, and
    // NaN and infinity appear as words.
    const struct {
        double value, step;
        const char* text;
    } cases[] = {
        {-0.5, 4.0 / 640, "-0.500"},
        {0.25, 0.01, "0.25"},
        {0.25, 0.011, "0.25"},
        {1234.5, 20, "1234"},
        {-0.10497756739455, 2.1e-14, "-0.10497756739455"},
        {1e-30, 1e-40, "0.00000000000000000...00000000"},
        {-1.0 / 3, 1e-50, "-0.3333333333333333...19848633"},
        {0.5, 0, "0.50000000000000000"},
        {std::nan(""), 0.1, "nan"},
        {-INFINITY, 0.1, "-inf"},
    };
    for (const auto& c : cases) {
        char text[64];
        where_format_number(c.value, c.step, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.value << " " << c.step;
        EXPECT_LE(std::strlen(text), where_digits_kept);
    }
}

TEST(Where, TheTitleNamesProgramDepthCentreAndLimit)
{
    const double traceview_default[4] = {-2.5, 1.5, -1.5, 1.5};
    where_start("traceview", traceview_default);
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    max_iter = 152;
    // A View holds the imaginary bounds negated, so 0.75 to 1.5 has its centre at -1.125i. Its
    // width of 1 against the default 4 gives 2^2.
    const struct {
        View v;
        const char* title;
    } cases[] = {
        {{-2.5, 1.5, -1.5, 1.5}, "traceview - zoom 2^0 - centre -0.500 + 0.000i - limit 152"},
        {{-1.5, -0.5, 0.75, 1.5}, "traceview - zoom 2^2 - centre -1.000 - 1.125i - limit 152"},
    };
    for (const auto& c : cases) {
        view = c.v;
        view_derive_steps();
        // One more than the limit leaves room for the terminating null.
        char title[vpc_title_limit + 1];
        where_format_title(title, sizeof title);
        EXPECT_EQ(std::string(title), c.title);
    }
}

// Past doubles the depth and centre come from the exact window: a window
// 2^-200 wide around -1.5 + 0.25i, which doubles cannot hold.
TEST(Where, ADeepTitleCountsAndCentresFromTheExactWindow)
{
    const double traceview_default[4] = {-2.5, 1.5, -1.5, 1.5};
    where_start("traceview", traceview_default);
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    max_iter = 152;
    // 2^-200 = 6.2230152778611417e-61; the bounds are the centre -+ 2^-201
    // and, for a 4:3 window, -+ 0.75 * 2^-201.
    const char* words[4] = {
        "-1.50000000000000000000000000000000000000000000000000000000000031115076389305709",
        "-1.49999999999999999999999999999999999999999999999999999999999968884923610694291",
        "0.249999999999999999999999999999999999999999999999999999999999766631927080207178",
        "0.250000000000000000000000000000000000000000000000000000000000233368072919792822"};
    const double defaults[4] = {0, 0, 0, 0};
    // The bounds are passed as text because doubles near -1.5 lie about 2.2e-16 apart: both real
    // bounds would round to -1.5 and leave no width.
    ASSERT_TRUE(deep_view_open(words, defaults, 640, 480));
    ASSERT_TRUE(view_deep);
    view_derive_steps();
    char title[vpc_title_limit + 1];
    // The default width 2^2 over 2^-200 gives the depth 202.
    where_format_title(title, sizeof title);
    EXPECT_EQ(std::string(title),
              "traceview - zoom 2^202 - centre -1.5000000000000000...00000000 + 0.25000000000000000...00000000i"
              " - limit 152");
    // Back on doubles, the title is today's again.
    view_state_restore({{-1.5, -0.5, 0.75, 1.5}, false, {}});
    // Restoring a state that is not deep must clear the global flag too, or the title would still
    // be taken from the exact window.
    EXPECT_FALSE(view_deep);
    view_derive_steps();
    where_format_title(title, sizeof title);
    EXPECT_EQ(std::string(title), "traceview - zoom 2^2 - centre -1.000 - 1.125i - limit 152");
}

// A deep axis without a width titles as one on doubles does: depth 0 and
// every digit the bounds hold (no logarithm of a zero step).
TEST(Where, ADeepWindowWithoutAWidth)
{
    const double traceview_default[4] = {-2.5, 1.5, -1.5, 1.5};
    where_start("traceview", traceview_default);
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    max_iter = 152;
    // The real axis has no width at all, and 1e-4000 is far below the smallest double, so only a
    // deep window can hold the imaginary one. Its centre is 5e-4001, and its step, about
    // 2.1e-4003, asks for 4003 decimals, which is why the text ends in 500.
    const char* words[4] = {"0.5", "0.5", "0", "1e-4000"};
    const double defaults[4] = {0, 0, 0, 0};
    ASSERT_TRUE(deep_view_open(words, defaults, 640, 480));
    ASSERT_TRUE(view_deep);
    view_derive_window();
    char title[vpc_title_limit + 1];
    where_format_title(title, sizeof title);
    EXPECT_EQ(std::string(title),
              "traceview - zoom 2^0 - centre 0.50000000000000000...00000000 + 0.00000000000000000...00000500i"
              " - limit 152");
    // The view is global, so a default state is put back to keep this window from reaching the
    // next test.
    view_state_restore({});
}

} // namespace
