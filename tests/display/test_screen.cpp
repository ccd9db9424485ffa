// The screen through the virtual PC: the mode report and its fatal paths,
// linear and banked addressing, and the bank switches the pixel operations make.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/screen.h"
#include "platform/machine/vpc_machine.h"
#include "tests/support/exit_trap.h"

namespace {

// What one attempt to open the screen printed and how it ended, so that fatal paths can be checked
// like ordinary results.
struct Opened {
    std::string out;
    int status; // -1: screen_open returned
};

// Starts from a released screen and a reset machine, so no bank, mode or call record carries over
// from an earlier open. A fatal exit jumps back to the setjmp with its status in exit_status, and
// the capture is then collected as on a normal return.
Opened open_screen(const VpcConfig& config, int mode)
{
    screen_release();
    vpc_machine_reset(config);
    vpc_set_exit_hook(exit_hook);
    exit_status = -1;
    testing::internal::CaptureStdout();
    if (setjmp(exit_jump) == 0)
        screen_open(mode);
    std::fflush(stdout);
    return {testing::internal::GetCapturedStdout(), exit_status};
}

// With no linear frame buffer on offer, screen_open has to fall back to the 64 KB window at
// 0xA0000.
VpcConfig banked()
{
    VpcConfig config;
    config.lfb_offered = false;
    return config;
}

// Compares AX alone, the low 16 bits of EAX, since the upper half is no part of a real-mode BIOS
// function number.
int count_calls(uint8_t interrupt, uint32_t ax)
{
    int n = 0;
    for (const VpcBiosCall& call : vpc_bios_calls())
        n += call.interrupt == interrupt && (call.in.eax & 0xFFFF) == ax;
    return n;
}

// BX of the first VESA mode set on record. The value returned when there was none cannot be a
// 16-bit BX, so it never matches a real request.
uint32_t mode_set_bx()
{
    for (const VpcBiosCall& call : vpc_bios_calls())
        if (call.interrupt == 0x10 && (call.in.eax & 0xFFFF) == 0x4F02)
            return call.in.ebx & 0xFFFF;
    return 0xFFFFFFFF;
}

TEST(Screen, OpensEachModeLinearAndBanked)
{
    struct Case {
        int mode, width, height;
        bool lfb;
    } cases[] = {
        {0x101, 640, 480, true},  {0x103, 800, 600, true},   {0x105, 1024, 768, true},
        {0x101, 640, 480, false}, {0x105, 1024, 768, false},
    };
    for (const Case& c : cases) {
        VpcConfig config;
        config.lfb_offered = c.lfb;
        Opened o = open_screen(config, c.mode);
        SCOPED_TRACE(o.out);
        ASSERT_EQ(o.status, -1);
        char kind[16] = {};
        unsigned mode = 0, address = 0;
        int w = 0, h = 0;
        const char* first = c.lfb ? "Using linear frame buffer.\n" : "Using banked mode.\n";
        ASSERT_EQ(o.out.rfind(first, 0), 0u);
        // The mapped address is not known beforehand, so it is parsed out of the report. The whole
        // text is then rebuilt around it and compared, which also catches wrong spacing or extra
        // output that sscanf would let pass.
        ASSERT_EQ(std::sscanf(o.out.c_str() + std::strlen(first),
                              "Vesa mode %x: %d x %d, %15s frame: 0x%x", &mode, &w, &h, kind, &address),
                  5);
        char tail[128];
        std::snprintf(tail, sizeof tail, "Vesa mode %x: %d x %d, %s frame: 0x%x\n", c.mode, c.width,
                      c.height, c.lfb ? "linear" : "banked", address);
        EXPECT_EQ(o.out, std::string(first) + tail);

        // The frame buffer's physical address lies in the mode information as four bytes, lowest
        // first. The top byte is widened to unsigned before the shift by 24, which could otherwise
        // reach the sign bit of an int.
        uint32_t physical = c.lfb ? screen.mode_info[0x28] | screen.mode_info[0x29] << 8 |
                                        screen.mode_info[0x2A] << 16 |
                                        uint32_t(screen.mode_info[0x2B]) << 24
                                  : 0xA0000;
        EXPECT_NE(address, physical) << "the report shows the mapped address";
        EXPECT_EQ(screen.frame, dpmi_linear_to_pointer(address));
        EXPECT_EQ(screen.linear, c.lfb);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.bank, 0);
        EXPECT_EQ(screen.row_offset[c.height - 1], (c.height - 1) * c.width);
        // In a VESA mode set, bit 14 of BX asks for the linear frame buffer, so mode 0x101 is
        // requested as 0x4101 when linear and as 0x101 when banked.
        EXPECT_EQ(mode_set_bx(), uint32_t(c.mode | (c.lfb ? 0x4000 : 0)));
        EXPECT_EQ(vpc_current_mode(), c.mode);
        EXPECT_TRUE(vpc_graphics_on());
    }
}

// Ties the table of mode sizes to the sizes the opened screen really gets, so the two cannot drift
// apart.
TEST(Screen, ModeSizesAreWhatTheOpenedScreenHas)
{
    for (const ScreenModeSize& m : screen_mode_sizes) {
        ASSERT_EQ(open_screen(VpcConfig{}, m.mode).status, -1) << std::hex << m.mode;
        EXPECT_EQ(screen.width, m.width) << std::hex << m.mode;
        EXPECT_EQ(screen.height, m.height) << std::hex << m.mode;
    }
}

// Each failure is injected alone into a copy of the same configuration, once linear and once
// banked. The exit statuses follow the order of the steps: 1 for the mode information, 2 for the
// mapping, 3 for the mode set, and the output shows how far the opening got.
TEST(Screen, FatalPathsReportAndExit)
{
    for (bool lfb : {true, false}) {
        VpcConfig config;
        config.lfb_offered = lfb;

        VpcConfig info = config;
        info.fail_mode_info = true;
        Opened o = open_screen(info, 0x101);
        EXPECT_EQ(o.out, "Get VESA mode info failed.\n");
        EXPECT_EQ(o.status, 1);

        VpcConfig map = config;
        map.refuse_mapping = true;
        o = open_screen(map, 0x103);
        uint32_t physical = 0xA0000;
        if (lfb)
            physical = screen.mode_info[0x28] | screen.mode_info[0x29] << 8 |
                       screen.mode_info[0x2A] << 16 | uint32_t(screen.mode_info[0x2B]) << 24;
        char expected[128];
        std::snprintf(expected, sizeof expected, "%sPhysical mapping of address 0x%x failed!\n",
                      lfb ? "Using linear frame buffer.\n" : "Using banked mode.\n", physical);
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(count_calls(0x10, 0x4F02), 0) << "no mode set after a failed mapping";

        VpcConfig set = config;
        set.fail_mode_set = true;
        o = open_screen(set, 0x105);
        EXPECT_NE(o.out.find(" frame: 0x"), std::string::npos) << "the report comes before the mode set";
        // 17 is the length of the message with its line feed, so this checks that it is the last
        // thing printed.
        EXPECT_EQ(o.out.substr(o.out.size() - 17), "Mode set failed!\n");
        EXPECT_EQ(o.status, 3);
        EXPECT_FALSE(vpc_graphics_on());
    }
}

// Row 102 at 640 pixels a row starts at 65280, so the 64 KB boundary falls between x 255 and 256.
// Neighbouring pixels on that row therefore need different banks, for reading as well as writing.
TEST(Screen, BankedPixelsSwitchOnlyWhenTheBankChanges)
{
    ASSERT_EQ(open_screen(banked(), 0x101).status, -1);
    const uint8_t* memory = vpc_video_memory();
    int before = vpc_bank_switches();
    screen_plot(255, 102, 7); // offset 65535: bank 0, already in the window
    EXPECT_EQ(vpc_bank_switches(), before);
    screen_plot(256, 102, 9); // offset 65536: bank 1
    EXPECT_EQ(vpc_bank_switches(), before + 1);
    screen_plot(256, 102, 9);
    EXPECT_EQ(vpc_bank_switches(), before + 1);
    EXPECT_EQ(memory[65535], 7);
    EXPECT_EQ(memory[65536], 9);
    EXPECT_EQ(screen_read(255, 102), 7);
    EXPECT_EQ(screen.bank, 0);
    EXPECT_EQ(screen_read(256, 102), 9);
    EXPECT_EQ(vpc_current_bank(), 1);
}

TEST(Screen, BankedSpanSplitsAtTheBoundary)
{
    ASSERT_EQ(open_screen(banked(), 0x101).status, -1);
    // Offset 400 * 640 = 256000 lies in bank 3. The record is cleared after this plot, so its own
    // switch is not counted with the span's.
    screen_plot(0, 400, 1); // bank 3 in the window, so the span must select both of its banks
    vpc_clear_bios_calls();
    screen_fill_span(102, 200, 300, 5);
    std::vector<uint32_t> banks;
    for (const VpcBiosCall& call : vpc_bios_calls())
        if ((call.in.eax & 0xFFFF) == 0x4F05)
            banks.push_back(uint32_t{call.in.edx}); // a copy: the record is packed
    EXPECT_EQ(banks, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(screen.bank, 1);
    const uint8_t* memory = vpc_video_memory();
    // 65280 + 200 = 65480. Both ends of a span are drawn, so x 200 to 300 is 101 bytes, and the
    // bytes on either side must stay 0.
    int start = 102 * 640 + 200;
    EXPECT_EQ(memory[start - 1], 0);
    for (int i = 0; i < 101; i++)
        ASSERT_EQ(memory[start + i], 5) << i; // 56 bytes to 65535, 45 from 65536
    EXPECT_EQ(memory[start + 101], 0);
    EXPECT_EQ(65536 - start, 56);

    vpc_clear_bios_calls();
    // Row 103 covers offsets 65920 to 66559.
    screen_fill_span(103, 0, 639, 6); // within bank 1, already selected
    EXPECT_EQ(count_calls(0x10, 0x4F05), 0);
}

TEST(Screen, ClearWritesEveryBankAndEndsOnTheLast)
{
    ASSERT_EQ(open_screen(banked(), 0x105).status, -1);
    // A bank holds 64 rows of 1024 bytes, so a filled row at every 37th leaves marks in all 12
    // banks, and a bank the clear missed would show.
    for (int y = 0; y < 768; y += 37)
        screen_fill_span(y, 0, 1023, 200);
    // Marks the very last byte of the screen and leaves bank 11 in the window, so the clear has to
    // go back to bank 0 by itself.
    screen_plot(1023, 767, 200);
    vpc_clear_bios_calls();
    screen_clear();
    std::vector<uint32_t> banks;
    for (const VpcBiosCall& call : vpc_bios_calls())
        if ((call.in.eax & 0xFFFF) == 0x4F05)
            banks.push_back(uint32_t{call.in.edx}); // a copy: the record is packed
    std::vector<uint32_t> expected;
    // 1024 * 768 is exactly 12 * 65536, so the banks with pixels are 0 to 11 and the selection of
    // bank 12 comes from the empty remainder.
    for (uint32_t b = 0; b <= 12; b++)
        expected.push_back(b);
    EXPECT_EQ(banks, expected) << "12 whole banks, then bank 12 for the 0 bytes left";
    EXPECT_EQ(screen.bank, 12);
    const uint8_t* memory = vpc_video_memory();
    for (int i = 0; i < 1024 * 768; i++)
        ASSERT_EQ(memory[i], 0) << i;

    // The clear selects bank 0 even when it is already in the window.
    ASSERT_EQ(open_screen(banked(), 0x101).status, -1);
    vpc_clear_bios_calls();
    screen_clear();
    // 640 * 480 = 307200 is four whole banks and 45056 bytes more, hence banks 0 to 4.
    EXPECT_EQ(count_calls(0x10, 0x4F05), 5);
    EXPECT_EQ(screen.bank, 4);
}

// The same operations without a window: offsets run past 64 KB, up to 479999 for the last pixel,
// and must reach video memory with no bank switch at all.
TEST(Screen, LinearWritesLandInVideoMemory)
{
    ASSERT_EQ(open_screen(VpcConfig{}, 0x103).status, -1);
    const uint8_t* memory = vpc_video_memory();
    screen_plot(799, 599, 3);
    screen_fill_span(100, 10, 20, 4);
    EXPECT_EQ(memory[599 * 800 + 799], 3);
    EXPECT_EQ(memory[100 * 800 + 9], 0);
    EXPECT_EQ(memory[100 * 800 + 10], 4);
    EXPECT_EQ(memory[100 * 800 + 20], 4);
    EXPECT_EQ(memory[100 * 800 + 21], 0);
    EXPECT_EQ(screen_read(15, 100), 4);
    screen_clear();
    EXPECT_EQ(memory[599 * 800 + 799], 0);
    EXPECT_EQ(vpc_bank_switches(), 0);

    screen_close();
    EXPECT_EQ(vpc_current_mode(), 3);
    EXPECT_FALSE(vpc_graphics_on());
}

} // namespace
