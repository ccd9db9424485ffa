// The render cycle: font, read-out text and drawing, the derived steps, and
// whole turns through the virtual PC.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_machine.h"
#include "shell/cycle.h"
#include "shell/font.h"
#include "shell/program.h"
#include "shell/state.h"
#include "tests/support/exit_trap.h"
#include "tests/support/fixture.h"
#include "tests/support/view_kept.h"

namespace {

uint8_t glyph_row_bits(char c, int row)
{
    uint8_t bits = 0;
    for (int col = 0; col < 8; col++)
        bits = uint8_t(bits << 1 | font_8x16[int(c)][row][col]);
    return bits;
}

TEST(Font, GlyphsOfTheReadout)
{
    const uint8_t zero[16] = {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xCE, 0xDE, 0xF6,
                              0xE6, 0xC6, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00};
    const uint8_t s[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x7C, 0xC6, 0x60,
                           0x38, 0x0C, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00};
    for (int row = 0; row < 16; row++) {
        EXPECT_EQ(glyph_row_bits('0', row), zero[row]) << row;
        EXPECT_EQ(glyph_row_bits('s', row), s[row]) << row;
        EXPECT_EQ(glyph_row_bits('.', row), row == 10 || row == 11 ? 0x18 : 0) << row;
        EXPECT_EQ(glyph_row_bits(' ', row), 0) << row;
        EXPECT_EQ(glyph_row_bits('\0', row), 0) << row;
    }
}

TEST(Readout, ElapsedTimeAndItsText)
{
    struct Case {
        uint32_t start, end;
        const char* text;
    } cases[] = {
        {1000, 1000, "0 secs"},
        {1000, 1005, "0.055 secs"}, // one BIOS tick
        {0, 910, "10 secs"},
        {7, 7 + 75 * 91, "15 secs"},    // modulo 60
        {0xFFFFFFFEu, 3, "0.055 secs"}, // across the clock's wrap
        {0, 500, "5.5 secs"},
        {0, 1100, "12 secs"},
    };
    for (const Case& c : cases) {
        char text[32];
        cycle_format_readout(cycle_elapsed_secs(c.start, c.end), text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.start << " " << c.end;
    }
}

// A plain linear frame with a guard after it.
struct GuardedScreen : PlainScreen {
    GuardedScreen(int width, int height, uint8_t fill)
    {
        plain_screen_open(*this, width, height, fill, 64);
    }
    ~GuardedScreen() { screen = Screen{}; }
};

TEST(DrawText, InkOnlyAtItsPlace)
{
    GuardedScreen s(40, 20, 7);
    font_draw_text("0s", 2, 1, 15);
    for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 40; x++) {
            int gx = x - 2, gy = y - 1;
            uint8_t expected = 7;
            if (gy >= 0 && gy < 16 && gx >= 0 && gx < 16)
                expected = font_8x16[int(gx < 8 ? '0' : 's')][gy][gx % 8] ? 15 : 7;
            ASSERT_EQ(s.at(x, y), expected) << x << "," << y;
        }
    }
}

TEST(DrawText, CutAtTheBottomAndRightEdges)
{
    // 12 x 10: the second glyph starts at column 10 and loses six columns,
    // and rows 10 to 16 of the text fall below the screen.
    GuardedScreen s(12, 10, 0);
    font_draw_text("00", 2, 1, 15);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 12; x++) {
            int gx = x - 2, gy = y - 1;
            bool ink = gy >= 0 && gx >= 0 && font_8x16[int('0')][gy][gx % 8];
            ASSERT_EQ(s.at(x, y), ink ? 15 : 0) << x << "," << y;
        }
    for (size_t i = 12 * 10; i < s.pixels.size(); i++)
        ASSERT_EQ(s.pixels[i], 0) << "nothing beyond the frame";
}

TEST(Steps, DerivedFromTheView)
{
    GuardedScreen s(640, 480, 0);
    struct Case {
        View v;
        double r, i;
        float min;
    } cases[] = {
        {{-2.5, 1.5, -1.5, 1.5}, 4.0 / 640, 3.0 / 480, float(4.0 / 640)}, // step_r smaller
        {{0, 6.4, 0, 2.4}, 0.01, 0.005, 0.005f},
        {{1, -1, 0, 0}, -2.0 / 640, 0.0, float(-2.0 / 640)}, // reversed bounds: negative step
    };
    for (const Case& c : cases) {
        view = c.v;
        view_derive_steps();
        EXPECT_EQ(step_r, c.r);
        EXPECT_EQ(step_i, c.i);
        EXPECT_EQ(min_step, c.min);
    }
}

// One whole start-up and turn on the virtual PC, with a stand-in renderer.
int renders;
uint8_t seen_after_clear;
std::vector<VpcBiosCall> calls_at_setup;

void stand_in_setup() { calls_at_setup = vpc_bios_calls(); }

void stand_in_render()
{
    renders++;
    seen_after_clear = screen_read(100, 100);
    for (int y = 0; y < screen.height; y++)
        screen_fill_span(y, 0, screen.width - 1, 3);
}

// Each turn prepares after the frame's derivation and before its render.
int prepared_in_order;
void stand_in_prepare() { prepared_in_order += renders == 0 && step_r == 4.0 / screen.width; }

const Program stand_in = {
    "demo",          "vi:c:m:",       152, {-2.5, 1.5, -1.5, 1.5}, nullptr, 0, stand_in_setup,
    stand_in_render, stand_in_prepare};

struct Turn {
    std::string out;
    int status;
};

Turn run_once(std::vector<std::string> words, bool lfb)
{
    words.insert(words.begin(), "demo");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    screen = Screen{};
    VpcConfig config;
    config.lfb_offered = lfb;
    vpc_machine_reset(config);
    vpc_session_reset();
    vpc_set_exit_hook(exit_hook);
    renders = 0;
    prepared_in_order = 0;
    step_r = 0;
    seen_after_clear = 0xEE;
    exit_status = -1;
    testing::internal::CaptureStdout();
    if (setjmp(exit_jump) == 0)
        shell_run(stand_in, int(words.size()), argv.data());
    std::fflush(stdout);
    // The run's row table goes back, and the screen with it.
    screen_release();
    return {testing::internal::GetCapturedStdout(), exit_status};
}

TEST(Cycle, StartUpOrderAndOneTurn)
{
    for (bool lfb : {true, false}) {
        Turn t = run_once({"-m", "2"}, lfb);
        EXPECT_EQ(t.status, 0) << "the empty mouse script ends the run";
        EXPECT_EQ(renders, 1);
        EXPECT_EQ(prepared_in_order, 1);
        EXPECT_EQ(seen_after_clear, 0) << "the frame is cleared before the render";

        // Mode information, mode set, then the mouse: reset and the ranges.
        std::vector<uint32_t> ax;
        for (const VpcBiosCall& c : calls_at_setup)
            ax.push_back((c.interrupt << 16) | (c.in.eax & 0xFFFF));
        std::vector<uint32_t> expected = {0x104F01, 0x104F02, 0x330000, 0x330007, 0x330008};
        EXPECT_EQ(ax, expected);
        ASSERT_EQ(calls_at_setup.size(), 5u);
        EXPECT_EQ(calls_at_setup[3].in.ecx & 0xFFFF, 0u);
        EXPECT_EQ(calls_at_setup[3].in.edx & 0xFFFF, 799u);
        EXPECT_EQ(calls_at_setup[4].in.ecx & 0xFFFF, 0u);
        EXPECT_EQ(calls_at_setup[4].in.edx & 0xFFFF, 599u);

        // Without -v nothing is drawn over the picture.
        const uint8_t* memory = vpc_video_memory();
        for (int i = 0; i < 800 * 600; i++)
            ASSERT_EQ(memory[i], 3) << i;
        EXPECT_EQ(step_r, 4.0 / 800);
        EXPECT_EQ(step_i, 3.0 / 600);
    }
}

TEST(Cycle, VerboseDrawsTheReadoutOverThePicture)
{
    Turn t = run_once({"-v"}, true);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out.rfind("demo V0.02\n", 0), 0u);
    char text[32];
    cycle_format_readout(elapsed_secs, text, sizeof text);
    const uint8_t* memory = vpc_video_memory();
    int length = int(std::string(text).size());
    int ink = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            int gx = x - 2, gy = y - 1;
            bool in_text = gy >= 0 && gy < 16 && gx >= 0 && gx < 8 * length;
            bool glyph_ink = in_text && font_8x16[int(text[gx / 8])][gy][gx % 8];
            ASSERT_EQ(memory[y * 640 + x], glyph_ink ? 15 : 3) << x << "," << y;
            ink += glyph_ink;
        }
    EXPECT_GT(ink, 100) << text;
}

// A deep window's reference orbit is the render's work: its time is inside
// the read-out's, not spent before the clock starts (the stand-in renderer
// itself takes no time to speak of). A million iterations in MPFR take a
// good part of a second.
TEST(Cycle, TheDeepOrbitIsInsideTheMeasuredTime)
{
    const ViewKept kept;
    // At the cusp, c = 1/4, the orbit creeps towards 1/2 and never settles
    // in 80 bits (a settled orbit would stop at once), so the whole limit's
    // orbit is computed.
    Turn t = run_once({"-i", "1000000", "--", "0.2499999999999999983", "0.2500000000000000017",
                       "-0.0000000000000000017", "0.0000000000000000017"},
                      true);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(view_deep);
    EXPECT_GT(elapsed_secs, 0.05);
}

} // namespace
