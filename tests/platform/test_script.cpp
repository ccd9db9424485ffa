// The mouse script's parser: the events it yields and the line it blames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vpc_script.h"

namespace {

struct Parsed {
    bool ok;
    std::vector<VpcMouseEvent> events;
    std::string error;
};

Parsed parse(const std::string& text)
{
    Parsed p;
    p.ok = vpc_parse_mouse_script(text.data(), text.size(), "clicks.txt", &p.events, &p.error);
    return p;
}

TEST(MouseScript, ReadsEveryEventKindAroundCommentsAndBlankLines)
{
    Parsed p = parse("# tour\n\nleft 1 2\r\n  right\t640 480  # out\nboth 0 0\nmove 65535 7");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.events.size(), 4u);
    const VpcMouseEvent want[] = {{1, 1, 2}, {2, 640, 480}, {3, 0, 0}, {0, 65535, 7}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(p.events[i].buttons, want[i].buttons) << i;
        EXPECT_EQ(p.events[i].x, want[i].x) << i;
        EXPECT_EQ(p.events[i].y, want[i].y) << i;
    }
    EXPECT_TRUE(parse("").ok);
    EXPECT_TRUE(parse("\n\n# only comments\n").ok);
}

TEST(MouseScript, BlamesTheFirstBadLine)
{
    struct Case {
        std::string text, error;
    } cases[] = {
        {"left 1 2\nclick 3 4\n", "clicks.txt:2: unknown event (expected left, right, both or move)"},
        {"Left 1 2", "clicks.txt:1: unknown event (expected left, right, both or move)"},
        {"\n\nleft 1\n", "clicks.txt:3: expected two numbers X Y after the event"},
        {"right", "clicks.txt:1: expected two numbers X Y after the event"},
        {"left -1 2", "clicks.txt:1: expected two numbers X Y after the event"},
        {"left 1 65536", "clicks.txt:1: coordinate out of range (0 to 65535)"},
        {"left 99999999999999999999999 0", "clicks.txt:1: coordinate out of range (0 to 65535)"},
        {"left 1.5 2", "clicks.txt:1: a coordinate must be a whole number"},
        {"left 1 2x", "clicks.txt:1: a coordinate must be a whole number"},
        {"left 1 2 3", "clicks.txt:1: unexpected text after X Y"},
        {std::string("left 1 2\nleft\0 1 2\n", 19), "clicks.txt:2: unknown event (expected left, right, both or move)"},
        {std::string("left 1 2\0", 9), "clicks.txt:1: a coordinate must be a whole number"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.error, c.error) << c.text;
    }
}

} // namespace
