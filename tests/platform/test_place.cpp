// Where the picture sits in the window and where a click lands on the
// screen: whole scales when they fit, the mode's shape below 1:1, centred,
// and clicks outside the picture held to its edge.
#include <gtest/gtest.h>

#include "platform/window/vpc_place.h"

namespace {

// Expected placements are worked by hand. With room for at least 1:1, the scale is rounded down to
// a whole number: 1300 / 640 and 1000 / 480 both give 2, and the 20 and 40 pixels left over are
// halved into the offsets 10 and 20.
TEST(Place, PictureInTheRoom)
{
    struct Case {
        const char* what;
        int room_w, room_h, width, height;
        Placement want;
    };
    // Below 1:1 the tighter side sets the scale and the other follows the mode's shape: 300 of 768
    // lines makes 1024 columns into 400, so x is (1000 - 400) / 2 = 300. In the sliver, the height
    // would come to 0.75 and is held at 1, and the odd 999 left over rounds down to 499.
    const Case cases[] = {
        {"exactly the mode", 640, 480, 640, 480, {0, 0, 640, 480}},
        {"twice, centred in what is left", 1300, 1000, 640, 480, {10, 20, 1280, 960}},
        {"a whole scale only: 1.9 times is shown once", 1216, 912, 640, 480, {288, 216, 640, 480}},
        {"narrower than the mode: the width decides", 320, 480, 640, 480, {0, 120, 320, 240}},
        {"lower than the mode: the height decides", 1000, 300, 1024, 768, {300, 0, 400, 300}},
        {"a sliver keeps one pixel, centred", 1, 1000, 640, 480, {0, 499, 1, 1}},
        {"a 1 x 1 room", 1, 1, 1280, 1024, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Placement p = vpc_place_picture(c.room_w, c.room_h, c.width, c.height);
        EXPECT_EQ(p.x, c.want.x) << c.what;
        EXPECT_EQ(p.y, c.want.y) << c.what;
        EXPECT_EQ(p.width, c.want.width) << c.what;
        EXPECT_EQ(p.height, c.want.height) << c.what;
    }
}

TEST(Place, ClickOnTheScreen)
{
    struct Case {
        const char* what;
        Placement place;
        int width, height, x, y, want_x, want_y;
    };
    // These are the placements the first test expects for the 1300 x 1000 and 320 x 480 rooms.
    const Placement twice{10, 20, 1280, 960}, half{0, 120, 320, 240};
    // A click loses the picture's offset, then is scaled back: (1289 - 10) / 2 is 639, while at
    // half size (5 - 0) * 2 is 10.
    const Case cases[] = {
        {"the picture's first pixel", twice, 640, 480, 10, 20, 0, 0},
        {"both window pixels of a doubled one", twice, 640, 480, 11, 21, 0, 0},
        {"the next doubled pixel", twice, 640, 480, 12, 22, 1, 1},
        {"the picture's last pixel", twice, 640, 480, 1289, 979, 639, 479},
        {"left of and above the picture: its corner", twice, 640, 480, 0, 0, 0, 0},
        {"right of and below it: the far corner", twice, 640, 480, 1299, 999, 639, 479},
        {"shrunk: every other screen pixel", half, 640, 480, 5, 125, 10, 10},
        {"shrunk, in the band above the picture", half, 640, 480, 319, 0, 638, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a coordinate left unwritten fails.
        int x = -1, y = -1;
        vpc_place_click(c.place, c.width, c.height, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.want_x) << c.what;
        EXPECT_EQ(y, c.want_y) << c.what;
    }
}

// Every screen pixel is shown by some picture pixel, in order, whether the
// picture is larger or smaller than the screen.
TEST(Place, SourcesCoverTheScreenInOrder)
{
    struct Case {
        const char* what;
        int placed, count;
    };
    const Case cases[] = {
        {"three times", 1920, 640},
        {"the same", 480, 480},
        {"a third smaller", 320, 480},
    };
    for (const Case& c : cases) {
        int last = -1;
        for (int i = 0; i < c.placed; i++) {
            int s = vpc_place_source(i, c.placed, c.count);
            ASSERT_GE(s, last) << c.what << " at " << i;
            // Only a picture at least as large as the screen can show each pixel; 480 squeezed
            // into 320 has to skip some.
            if (c.placed >= c.count) {
                ASSERT_LE(s, last + 1) << c.what << " at " << i;
            }
            ASSERT_LT(s, c.count) << c.what << " at " << i;
            last = s;
        }
        EXPECT_EQ(vpc_place_source(0, c.placed, c.count), 0) << c.what;
        if (c.placed >= c.count) {
            EXPECT_EQ(last, c.count - 1) << c.what;
        }
    }
}

} // namespace
