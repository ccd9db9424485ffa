// The mouse script's parser: the events it yields and the line it blames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/vpc_script.h"

namespace {

// What one parse leaves behind. The events and the error are kept side by side, so a test can also
// look at the events that a failed parse had already stored.
struct Parsed {
    bool ok;
    std::vector<VpcMouseEvent> events;
    std::string error;
};

// Hands over a pointer and a size rather than a C string, so a NUL inside the text reaches the
// parser as an ordinary byte. The name given here is the prefix that the expected errors carry, as
// in "clicks.txt:2: ...".
Parsed parse(const std::string& text)
{
    Parsed p;
    p.ok = vpc_parse_mouse_script(text.data(), text.size(), "clicks.txt", &p.events, &p.error);
    return p;
}

TEST(MouseScript, ReadsEveryEventKindAroundCommentsAndBlankLines)
{
    // The layout varies on purpose: CRLF and LF ends, tabs and repeated blanks between words,
    // indented lines, comments after an event, and a last line without a newline.
    Parsed p = parse("# tour\n\nleft 1 2\r\n  right\t640 480  # out\nboth 0 0\nmove 65535 7\n"
                     "key backspace\n key\tshift+backspace # back\nkey home\r\nkey plus\nkey minus\n"
                     "key backspace 200\nkey place\nkey colours\nkey cycle\nkey auto\n"
                     "shift+left 5 6\nwheel up 7 8\nwheel  down 9 10");
    ASSERT_TRUE(p.ok) << p.error;
    // One row per event, in script order; fields left out take the defaults of VpcMouseEvent.
    // Buttons are bits, so "both" is 1 | 2 = 3, while move, key and wheel lines report 0. "wheel
    // up 7 8" becomes wheel -1 at (7, 8) and "wheel down" gives 1.
    const VpcMouseEvent want[] = {{1, 1, 2},
                                  {2, 640, 480},
                                  {3, 0, 0},
                                  {0, 65535, 7},
                                  {0, 0, 0, bios_key_backspace},
                                  {0, 0, 0, bios_key_shift_backspace},
                                  {0, 0, 0, bios_key_home},
                                  {0, 0, 0, bios_key_plus},
                                  {0, 0, 0, bios_key_minus},
                                  {0, 0, 0, bios_key_backspace, 200},
                                  {0, 0, 0, bios_key_place},
                                  {0, 0, 0, bios_key_colours},
                                  {0, 0, 0, bios_key_cycle},
                                  {0, 0, 0, bios_key_auto},
                                  {1, 5, 6, 0, 1, 0, true},
                                  {0, 7, 8, 0, 1, -1},
                                  {0, 9, 10, 0, 1, 1}};
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(p.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
        EXPECT_EQ(p.events[i].buttons, want[i].buttons) << i;
        EXPECT_EQ(p.events[i].x, want[i].x) << i;
        EXPECT_EQ(p.events[i].y, want[i].y) << i;
        EXPECT_EQ(p.events[i].key, want[i].key) << i;
        EXPECT_EQ(p.events[i].presses, want[i].presses) << i;
        EXPECT_EQ(p.events[i].wheel, want[i].wheel) << i;
        EXPECT_EQ(p.events[i].shift, want[i].shift) << i;
    }
    // A script without events is valid, not an error.
    EXPECT_TRUE(parse("").ok);
    EXPECT_TRUE(parse("\n\n# only comments\n").ok);
}

TEST(MouseScript, BlamesTheFirstBadLine)
{
    struct Case {
        std::string text, error;
    } cases[] = {
        {"left 1 2\nclick 3 4\n",
         "clicks.txt:2: unknown event (expected left, right, both, shift+left, move, wheel, key or stop)"},
        {"Left 1 2",
         "clicks.txt:1: unknown event (expected left, right, both, shift+left, move, wheel, key or stop)"},
        {"\n\nleft 1\n", "clicks.txt:3: expected two numbers X Y after the event"},
        {"right", "clicks.txt:1: expected two numbers X Y after the event"},
        {"left -1 2", "clicks.txt:1: expected two numbers X Y after the event"},
        {"left 1 65536", "clicks.txt:1: coordinate out of range (0 to 65535)"},
        {"left 99999999999999999999999 0", "clicks.txt:1: coordinate out of range (0 to 65535)"},
        {"left 1.5 2", "clicks.txt:1: a coordinate must be a whole number"},
        {"left 1 2x", "clicks.txt:1: a coordinate must be a whole number"},
        {"left 1 2 3", "clicks.txt:1: unexpected text after X Y"},
        {std::string("left 1 2\nleft\0 1 2\n", 19),
         "clicks.txt:2: unknown event (expected left, right, both, shift+left, move, wheel, key or stop)"},
        {std::string("left 1 2\0", 9), "clicks.txt:1: a coordinate must be a whole number"},
        {"key", "clicks.txt:1: unknown key (expected backspace, shift+backspace, home, plus, minus, place, colours, cycle, auto, density, offset, left-arrow, right-arrow, up-arrow or down-arrow)"},
        {"key Home",
         "clicks.txt:1: unknown key (expected backspace, shift+backspace, home, plus, minus, place, colours, cycle, auto, density, offset, left-arrow, right-arrow, up-arrow or down-arrow)"},
        {"key +",
         "clicks.txt:1: unknown key (expected backspace, shift+backspace, home, plus, minus, place, colours, cycle, auto, density, offset, left-arrow, right-arrow, up-arrow or down-arrow)"},
        {"key home x", "clicks.txt:1: unexpected text after the key's name"},
        {"key home 0", "clicks.txt:1: the presses after the key's name are a whole number, 1 to 65535"},
        {"key home 65536", "clicks.txt:1: the presses after the key's name are a whole number, 1 to 65535"},
        {"key home 3 4", "clicks.txt:1: unexpected text after the key's presses"},
        {"wheel 1 2", "clicks.txt:1: expected up or down after wheel"},
        {"left 1 2\nstop now", "clicks.txt:2: unexpected text after stop"},
        {"wheel up 1", "clicks.txt:1: expected two numbers X Y after the event"},
        {"wheel down 1 2 3", "clicks.txt:1: unexpected text after X Y"},
        {"Shift+left 1 2",
         "clicks.txt:1: unknown event (expected left, right, both, shift+left, move, wheel, key or stop)"},
        {"keys home",
         "clicks.txt:1: unknown event (expected left, right, both, shift+left, move, wheel, key or stop)"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_FALSE(p.ok) << c.text;
        // Compares the whole message, so the file name, line number and wording are all fixed by
        // the table.
        EXPECT_EQ(p.error, c.error) << c.text;
    }
}

// Read as a stream, a script gives the same events and the same blame
// wherever the pieces are cut, the last line with or without its newline.
TEST(MouseScript, ReadInPiecesGivesWhatTheWholeTextGives)
{
    // The third script fails in its middle, with a good line after the bad one. The first and last
    // end without a newline, so their last line is known to be complete only at the finish: "right
    // 1" could still have gone on to a second number.
    const std::string scripts[] = {
        "# tour\n\nleft 1 2\r\n  right\t640 480  # out\nboth 0 0\nmove 65535 7",
        "left 1 2\nmove 3 4\n",
        "left 1 2\nleft 3 4\nclick 5 6\nleft 7 8\n",
        "\n\n\nright 1",
    };
    for (const std::string& text : scripts) {
        Parsed whole = parse(text);
        // Both cuts run up to the size itself, so empty pieces occur too: cut = second = 0 feeds
        // nothing twice and then the whole text. The 18 bytes of the second script give 19 * 20 /
        // 2 = 190 pairs.
        for (size_t cut = 0; cut <= text.size(); cut++) {
            for (size_t second = cut; second <= text.size(); second++) {
                Parsed p;
                // The stream is given pointers into p, so p has to outlive it; both are made anew
                // for each pair of cuts so that nothing carries over.
                VpcScriptStream s = vpc_script_stream("clicks.txt", &p.events, &p.error);
                // The && chain stops at the first failure: no later piece is fed and the finish is
                // not called, so the error compared below is the one from the call that failed.
                p.ok = vpc_script_feed(&s, text.data(), cut) &&
                       vpc_script_feed(&s, text.data() + cut, second - cut) &&
                       vpc_script_feed(&s, text.data() + second, text.size() - second) &&
                       vpc_script_finish(&s);
                // Shows the pieces with "|" at each cut if a check below fails.
                SCOPED_TRACE(text.substr(0, cut) + "|" + text.substr(cut, second - cut) + "|" +
                             text.substr(second));
                ASSERT_EQ(p.ok, whole.ok);
                ASSERT_EQ(p.error, whole.error);
                ASSERT_EQ(p.events.size(), whole.events.size());
                // Runs for failing scripts as well, so the events before the bad line must match
                // too. Buttons and position are enough here, as none of these scripts has a key,
                // wheel or shift line.
                for (size_t i = 0; i < p.events.size(); i++) {
                    EXPECT_EQ(p.events[i].buttons, whole.events[i].buttons);
                    EXPECT_EQ(p.events[i].x, whole.events[i].x);
                    EXPECT_EQ(p.events[i].y, whole.events[i].y);
                }
            }
        }
    }
}

} // namespace
