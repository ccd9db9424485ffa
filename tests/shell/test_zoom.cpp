// The pointer and the zoom, driven through the virtual PC's scripted mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/screen.h"
#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_machine.h"
#include "shell/explore.h"
#include "shell/input.h"
#include "shell/state.h"
#include "shell/zoom.h"
#include "tests/support/fixture.h"

namespace {

int writes = 0;
bool write_outside = false;

} // namespace

void screen_write_probe(int offset, int count)
{
    writes += count;
    if (offset < 0 || offset + count > screen.width * screen.height)
        write_outside = true;
}

namespace {

// Running out of scripted events would end the process with status 0, which
// must not pass for a finished test.
[[noreturn]] void unexpected_exit(int status)
{
    std::fprintf(stderr, "program ended with status %d\n", status);
    std::abort();
}

void push(int buttons, int x, int y, uint16_t key = 0)
{
    vpc_mouse_push({uint16_t(buttons), uint16_t(x), uint16_t(y), key});
}

// A small linear screen on a plain buffer, with a picture in which no two
// neighbouring pixels agree and none is a pointer colour.
class Pointer : public ::testing::Test {
  protected:
    static constexpr int W = 40, H = 32; // multiples of 4: zooms by exactly two
    PlainScreen shown;
    std::vector<uint8_t>& frame = shown.pixels;
    std::vector<uint8_t> picture;

    void SetUp() override
    {
        vpc_machine_reset(VpcConfig{});
        vpc_session_reset();
        vpc_set_exit_hook(unexpected_exit);
        plain_screen_open(shown, W, H);
        for (int i = 0; i < W * H; i++)
            frame[i] = uint8_t(3 + (i * 7) % 250);
        picture = frame;
        view = {-2.0, 1.0, -1.2, 1.2};
        view_derive_steps();
        writes = 0;
        write_outside = false;
    }

    // The picture with the sprite over it at (x, y), cut at the edges.
    std::vector<uint8_t> with_pointer(int x, int y) const
    {
        std::vector<uint8_t> expected = picture;
        for (int r = 0; r < 16 && y + r < H; r++)
            for (int k = 0; k < 12 && x + k < W; k++)
                if (pointer_sprite[r][k])
                    expected[(y + r) * W + x + k] = pointer_sprite[r][k];
        return expected;
    }

    static int sprite_pixels(int columns, int rows_on_screen)
    {
        int n = 0;
        for (int r = 0; r < rows_on_screen; r++)
            for (int k = 0; k < columns; k++)
                n += pointer_sprite[r][k] != 0;
        return n;
    }
};

TEST_F(Pointer, FirstPollDrawsWithoutRestoringAndAPointerAtRestWritesNothing)
{
    // Leftovers of an earlier call over a picture cleared since: never put back.
    pointer_drawn = true;
    pointer_x = 0;
    pointer_y = 0;
    for (auto& row : pointer_save)
        for (auto& b : row)
            b = 0xEE;
    push(0, 5, 4);
    push(0, 5, 4);
    push(0, 5, 4);
    push(1, 5, 4);
    input_interact();
    EXPECT_EQ(frame, with_pointer(5, 4));
    EXPECT_EQ(writes, sprite_pixels(12, 16));
    for (int r = 0; r < 16; r++)
        for (int k = 0; k < 12; k++)
            ASSERT_EQ(pointer_save[r][k], picture[(4 + r) * W + 5 + k]) << r << "," << k;
    EXPECT_TRUE(pointer_drawn);
    EXPECT_EQ(pointer_x, 5);
    EXPECT_EQ(pointer_y, 4);
}

TEST_F(Pointer, MovingPutsTheBackgroundBack)
{
    push(0, 3, 3);
    push(0, 20, 10); // overlaps the first place
    push(0, 28, 14); // hangs over both edges
    push(2, 28, 14);
    input_interact();
    EXPECT_EQ(frame, with_pointer(28, 14));
    EXPECT_FALSE(write_outside);
}

TEST_F(Pointer, ClippedAtTheRightAndBottomEdges)
{
    struct Case {
        int x, y, columns, rows;
    } cases[] = {
        {W - 1, H - 1, 1, 1}, // only the sprite's transparent corner: nothing drawn
        {W - 5, 0, 5, 16},
        {0, H - 3, 12, 3},
        {W - 12, H - 16, 12, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y);
        SetUp();
        push(1, c.x, c.y);
        input_interact();
        EXPECT_EQ(frame, with_pointer(c.x, c.y));
        EXPECT_EQ(writes, sprite_pixels(c.columns, c.rows));
        EXPECT_FALSE(write_outside);
        for (int r = 0; r < c.rows; r++)
            for (int k = 0; k < c.columns; k++)
                ASSERT_EQ(pointer_save[r][k], picture[(c.y + r) * W + c.x + k]);
    }
    EXPECT_EQ(sprite_pixels(1, 1), 0);
}

TEST_F(Pointer, LeftZoomsInRightZoomsOutAndLeftWinsWhenBothAreDown)
{
    struct Case {
        int buttons;
        double width_factor;
    } cases[] = {{1, 0.5}, {2, 2.0}, {3, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        SetUp();
        push(0, 8, 8);
        push(c.buttons, 8, 8);
        input_interact();
        EXPECT_DOUBLE_EQ(view.maxr - view.minr, 3.0 * c.width_factor);
        EXPECT_DOUBLE_EQ(view.neg_mini - view.neg_maxi, 2.4 * c.width_factor);
    }
}

TEST_F(Pointer, AHeldButtonZoomsAgainAfterTheNextRender)
{
    push(1, 10, 6);
    push(1, 10, 6);
    input_interact();
    View after_first = view;
    // The next render: new steps and a fresh picture.
    view_derive_steps();
    frame = picture;
    writes = 0;
    input_interact();
    EXPECT_EQ(frame, with_pointer(10, 6));
    EXPECT_EQ(writes, sprite_pixels(12, 16));
    EXPECT_DOUBLE_EQ(view.maxr - view.minr, (after_first.maxr - after_first.minr) / 2);
}

// A key is read between polls: one of the explorer's ends the call with the
// View changed, any other is taken and forgotten while the pointer follows on.
TEST_F(Pointer, AnExplorersKeyEndsTheCallAndOtherKeysAreIgnored)
{
    explore_start();
    View home = view;
    push(1, 10, 6);
    input_interact();
    view_derive_steps();
    vpc_keyboard_type(0x1C0D); // Enter: not one of the explorer's keys
    push(0, 20, 10);
    push(0, 20, 10, bios_key_home);
    push(0, 25, 12); // never reached
    frame = picture;
    input_interact();
    EXPECT_EQ(view.minr, home.minr);
    EXPECT_EQ(view.neg_mini, home.neg_mini);
    // The key's poll reports the pointer where it was: it stays drawn there.
    EXPECT_EQ(frame, with_pointer(20, 10));
    RealModeRegs r{};
    r.eax = 0x0100;
    dpmi_real_mode_int(0x16, &r);
    EXPECT_TRUE(r.flags & vpc_flag_zero) << "both keys were taken";
}

// In banked mode a pointer across a bank boundary lands in both banks, and
// polls with the mouse at rest add no bank switch to those of one drawing.
TEST(PointerBanked, AcrossABankBoundary)
{
    fixture_open_vpc_screen(0x101, false);
    vpc_set_exit_hook(unexpected_exit);
    ASSERT_FALSE(screen.linear);
    // Pixel (256, 102) is the first byte of bank 1.
    auto switches_for = [](int polls_at_rest) {
        for (int i = 0; i < polls_at_rest; i++)
            push(0, 250, 102);
        push(1, 250, 102);
        screen_set_bank(0);
        int before = vpc_bank_switches();
        input_interact();
        return vpc_bank_switches() - before;
    };
    int one_drawing = switches_for(0);
    EXPECT_GT(one_drawing, 0);
    EXPECT_EQ(switches_for(3), one_drawing);
    const uint8_t* memory = vpc_video_memory();
    for (int r = 0; r < 16; r++)
        for (int k = 0; k < 12; k++)
            ASSERT_EQ(memory[(102 + r) * 640 + 250 + k], pointer_sprite[r][k]) << r << "," << k;
    screen_release();
}

// A screen of 640 x 480 (no frame: zooming draws nothing) over -2..1, -1.2..1.2.
void open_640x480()
{
    screen = Screen{};
    screen.width = 640;
    screen.height = 480;
    view = {-2.0, 1.0, -1.2, 1.2};
    view_derive_steps();
    ASSERT_EQ(step_r, 3.0 / 640);
    ASSERT_EQ(step_i, 2.4 / 480);
}

TEST(Zoom, LeftClickAtTheTopLeftOf640x480)
{
    open_640x480();
    zoom_in(0, 0);
    // Centred on the old top-left point, 160 old columns and 120 old rows each way.
    EXPECT_DOUBLE_EQ(view.minr, -2.0 - 160 * step_r);
    EXPECT_DOUBLE_EQ(view.maxr, -2.0 + 160 * step_r);
    EXPECT_DOUBLE_EQ(view.neg_maxi, -1.2 - 120 * step_i);
    EXPECT_DOUBLE_EQ(view.neg_mini, -1.2 + 120 * step_i);
}

TEST(Zoom, RightClickAtTheCentreDoublesAroundIt)
{
    open_640x480();
    zoom_out(320, 240);
    EXPECT_DOUBLE_EQ(view.minr, -3.5);
    EXPECT_DOUBLE_EQ(view.maxr, 2.5);
    EXPECT_DOUBLE_EQ(view.neg_maxi, -2.4);
    EXPECT_DOUBLE_EQ(view.neg_mini, 2.4);
}

TEST(Zoom, InThenOutAtTheSamePixelGivesTheWindowBack)
{
    struct Size {
        int width, height;
    } sizes[] = {{640, 480}, {800, 600}, {1024, 768}};
    struct Pixel {
        int x, y;
    } pixels[] = {{0, 0}, {639, 479}, {100, 50}, {320, 240}, {1023, 767}};
    for (const Size& s : sizes)
        for (const Pixel& p : pixels) {
            SCOPED_TRACE(::testing::Message() << s.width << " at " << p.x << "," << p.y);
            screen = Screen{};
            screen.width = s.width;
            screen.height = s.height;
            const View first = {-0.7453, -0.7449, -0.1133, -0.1130};
            view = first;
            view_derive_steps();
            EXPECT_EQ(zoom_in(p.x, p.y), nullptr);
            view_derive_steps();
            zoom_out(p.x, p.y);
            double tolerance = 1e-9 * (first.maxr - first.minr);
            EXPECT_NEAR(view.minr, first.minr, tolerance);
            EXPECT_NEAR(view.maxr, first.maxr, tolerance);
            EXPECT_NEAR(view.neg_maxi, first.neg_maxi, tolerance);
            EXPECT_NEAR(view.neg_mini, first.neg_mini, tolerance);
        }
}

} // namespace
