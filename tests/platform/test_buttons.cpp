// The live mouse driver's press and repeat rule over scripted feeds with
// explicit times: which polls report a button, and which one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_buttons.h"
#include "platform/vpc.h"

namespace {

// A press or release of `bits`, or with `move` only the pointer going to (x, y).
struct Change {
    int64_t at;
    bool press;
    int bits;
    int x = 0, y = 0;
    bool move = false;
};
struct Report {
    int64_t at;
    int bits;
    int x = 0, y = 0;
    bool operator==(const Report&) const = default;
};
struct Case {
    const char* what;
    std::vector<Change> feed;
    std::vector<int64_t> polls;
    std::vector<Report> want;
};

std::vector<int64_t> every(int64_t from, int64_t to, int64_t step)
{
    std::vector<int64_t> t;
    for (int64_t v = from; v <= to; v += step)
        t.push_back(v);
    return t;
}

// Changes at a time reach the driver before a poll at the same time.
std::vector<Report> run(const Case& c)
{
    VpcButtons b;
    std::vector<Report> seen;
    size_t next = 0;
    int pointer_x = 0, pointer_y = 0;
    for (int64_t now : c.polls) {
        for (; next < c.feed.size() && c.feed[next].at <= now; next++) {
            const Change& k = c.feed[next];
            if (k.move || k.press) {
                pointer_x = k.x;
                pointer_y = k.y;
            }
            if (k.move)
                continue;
            if (k.press)
                vpc_buttons_press(&b, k.bits, k.at, k.x, k.y);
            else
                vpc_buttons_release(&b, k.bits);
        }
        int x = pointer_x, y = pointer_y;
        if (int bits = vpc_buttons_poll(&b, now, &x, &y))
            seen.push_back({now, bits, x, y});
    }
    return seen;
}

std::string show(const std::vector<Report>& r)
{
    std::string s;
    for (const Report& e : r)
        s += std::to_string(e.at) + ":" + std::to_string(e.bits) + "@" + std::to_string(e.x) + "," +
             std::to_string(e.y) + " ";
    return s;
}

TEST(MouseButtons, OnePressIsOneReportAndAHoldRepeatsAtAPersonsPace)
{
    const Case cases[] = {
        {"a 0.1 s click polled every millisecond",
         {{5, true, 1}, {105, false, 1}},
         every(0, 3000, 1),
         {{5, 1}}},
        {"a click released before the next poll",
         {{10, true, 2}, {20, false, 2}},
         every(0, 1000, 50),
         {{50, 2}}},
        {"a 2 s hold",
         {{0, true, 1}, {2000, false, 1}},
         every(0, 3000, 1),
         {{0, 1}, {500, 1}, {750, 1}, {1000, 1}, {1250, 1}, {1500, 1}, {1750, 1}}},
        {"both buttons at once",
         {{0, true, 3}, {900, false, 3}},
         every(0, 2000, 1),
         {{0, 3}, {500, 3}, {750, 3}}},
        {"the right pressed while the left is held",
         {{0, true, 1}, {100, true, 2}, {1000, false, 3}},
         every(0, 2000, 1),
         {{0, 1}, {100, 2}, {500, 1}, {600, 2}, {750, 1}, {850, 2}}},
        {"a second press right after a release",
         {{0, true, 1}, {100, false, 1}, {101, true, 1}, {200, false, 1}},
         every(0, 1000, 1),
         {{0, 1}, {101, 1}}},
        {"press, release and press again between two polls",
         {{10, true, 1}, {20, false, 1}, {30, true, 1}, {40, false, 1}},
         every(0, 1000, 100),
         {{100, 1}}},
        // A render of a second between polls: each poll of a held button
        // zooms again, as the programs intend, but never twice within an
        // interval of the first report.
        {"a hold through slow renders",
         {{0, true, 1}, {3000, false, 1}},
         {50, 1050, 1100, 1200, 2050, 3050},
         {{50, 1}, {1050, 1}, {2050, 1}}},
        {"a click during a slow render", {{0, true, 1}, {100, false, 1}}, {300, 1300, 2300}, {{300, 1}}},
        {"a late first report waits an interval",
         {{0, true, 1}, {5000, false, 1}},
         every(490, 1000, 10),
         {{490, 1}, {740, 1}, {990, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c), c.want) << c.what << ": got " << show(run(c));
}

// A click is reported where the button went down, however far the pointer
// went before the program polled; further presses before that poll are lost.
TEST(MouseButtons, APressLandsWhereItWasMadeAndExtraPressesDuringARenderAreDropped)
{
    const Case cases[] = {
        {"a click during a slow render, the pointer moved on",
         {{0, true, 1, 10, 20}, {50, false, 0, 300, 200, true}, {100, false, 1}},
         {1000, 2000},
         {{1000, 1, 10, 20}}},
        {"a quick click, polled at once",
         {{5, true, 2, 7, 8}, {105, false, 2}},
         every(0, 400, 1),
         {{5, 2, 7, 8}}},
        {"three clicks during one render: the first counts",
         {{0, true, 1, 10, 20},
          {100, false, 1},
          {200, true, 1, 30, 40},
          {300, false, 1},
          {400, true, 2, 50, 60},
          {500, false, 2}},
         {1000, 1001, 2000},
         {{1000, 1, 10, 20}}},
        {"a dropped press held on does not repeat",
         {{0, true, 1, 1, 1}, {100, false, 1}, {200, true, 2, 2, 2}, {3000, false, 2}},
         every(1000, 3000, 1),
         {{1000, 1, 1, 1}}},
        {"a hold repeats where the pointer is then",
         {{0, true, 1, 5, 5}, {100, false, 0, 50, 60, true}, {800, false, 1}},
         every(0, 1000, 1),
         {{0, 1, 5, 5}, {500, 1, 50, 60}, {750, 1, 50, 60}}},
        {"both pressed at once: the left's place",
         {{0, true, 3, 9, 9}, {50, false, 0, 90, 90, true}, {100, false, 3}},
         {1000},
         {{1000, 3, 9, 9}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c), c.want) << c.what << ": got " << show(run(c));
}

// Shift goes with the left press it came with, and notches of the wheel wait
// their turn, one a poll without a button, each at its own place.
TEST(Buttons, ShiftGoesWithItsPressAndNotchesWaitTheirTurn)
{
    VpcButtons b;
    int x = 0, y = 0;
    vpc_buttons_press(&b, 1, 0, 10, 20, true);
    vpc_buttons_wheel(&b, -1, 30, 40);
    vpc_buttons_wheel(&b, 1, 50, 60);
    EXPECT_EQ(vpc_buttons_poll(&b, 10, &x, &y), 1 | vpc_poll_shift) << "the press first";
    EXPECT_EQ(x, 10);
    vpc_buttons_release(&b, 1);
    uint16_t got = vpc_buttons_poll(&b, 20, &x, &y);
    EXPECT_EQ(mouse_click_of(got), MouseClick::none);
    EXPECT_EQ(mouse_wheel_of(got), -1);
    EXPECT_EQ(x * 1000 + y, 30040);
    got = vpc_buttons_poll(&b, 30, &x, &y);
    EXPECT_EQ(mouse_wheel_of(got), 1);
    EXPECT_EQ(x * 1000 + y, 50060);
    EXPECT_EQ(vpc_buttons_poll(&b, 40, &x, &y), 0);
    vpc_buttons_press(&b, 1, 50, 1, 2);
    EXPECT_EQ(vpc_buttons_poll(&b, 60, &x, &y), 1) << "a press without Shift";
    for (int k = 0; k < vpc_wheel_queue + 3; k++)
        vpc_buttons_wheel(&b, -1, k, k);
    vpc_buttons_release(&b, 1);
    int notches = 0;
    while (mouse_wheel_of(vpc_buttons_poll(&b, 70, &x, &y)))
        notches++;
    EXPECT_EQ(notches, vpc_wheel_queue) << "past the queue a notch is dropped";
}

} // namespace
