// The virtual PC in-process: each service's registers in and out, the card's
// modes and memory, the DAC ports, the mapping, the clock, frame capture and
// the end of a headless run.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_internal.h"
#include "tests/support/exit_trap.h"
#include "tests/support/open_descriptors.h"

namespace {

// Drives the virtual PC inside the test process with the interrupts, DPMI mappings and port
// accesses a program would use, then checks the answers against the registers and the machine's
// vpc_ accessors. The machine is shared state, so the fixture resets it before each test, and
// tests that need another configuration reset it again first. Interrupts mostly go through call(),
// which points ES at the transfer area, where mode_info() picks up the block the service wrote. A
// mouse poll with no events left ends the run, so poll_mouse() provides the jump target that
// brings control back to the test.
RealModeRegs call(uint8_t interrupt, uint32_t ax, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0)
{
    RealModeRegs r{};
    r.eax = ax, r.ebx = bx, r.ecx = cx, r.edx = dx;
    // ES holds a segment, so the linear address is divided by 16. Nothing is lost, because the
    // area starts on a multiple of 16, which the mapping test checks.
    r.es = uint16_t(dos_transfer_area_linear() >> 4);
    dpmi_real_mode_int(interrupt, &r);
    return r;
}

VbeModeInfoBlock mode_info(int mode)
{
    // The mode number travels in CX. In the answer, AL = 4Fh means the function is supported and
    // AH = 0 that it succeeded.
    RealModeRegs r = call(0x10, 0x4F01, 0, uint32_t(mode));
    EXPECT_EQ(r.eax, 0x004Fu);
    // The struct is filled from this buffer, so it must not grow beyond 272 bytes.
    uint8_t bytes[272];
    dos_copy_from_conventional(bytes, dos_transfer_area_linear(), sizeof bytes);
    VbeModeInfoBlock b;
    std::memcpy(&b, bytes, sizeof b);
    return b;
}

// Polls the mouse; -1 in .status when the poll ended the run instead.
struct Poll {
    int status = -1;
    RealModeRegs r{};
};
Poll poll_mouse()
{
    Poll p;
    // Cleared before each poll, since exit_status is global and would still hold the result of an
    // earlier ended run.
    exit_status = -1;
    // setjmp returns 0 on the direct path. If the poll ends the run, control comes back here with
    // another value, the assignment is skipped and p.r stays zero.
    if (setjmp(exit_jump) == 0)
        p.r = call(0x33, 0x0003);
    p.status = exit_status;
    return p;
}

class Vpc : public ::testing::Test {
  protected:
    void reset(VpcConfig config = {})
    {
        // The hook is installed again with each reset, so a test that resets with its own
        // configuration still catches the end of a run.
        vpc_machine_reset(config);
        vpc_set_exit_hook(exit_hook);
    }
    void SetUp() override { reset(); }
};

TEST_F(Vpc, ModeInfoDescribesEachModeByteForByte)
{
    const struct {
        int mode, width, height;
    } modes[] = {{0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}};
    for (bool lfb : {true, false}) {
        VpcConfig config;
        config.lfb_offered = lfb;
        reset(config);
        for (const auto& m : modes) {
            VbeModeInfoBlock b = mode_info(m.mode);
            EXPECT_EQ(b.XResolution, m.width);
            EXPECT_EQ(b.YResolution, m.height);
            // One byte per pixel and no padding, so the pitch equals the width.
            EXPECT_EQ(b.BytesPerScanLine, m.width);
            EXPECT_EQ(b.BitsPerPixel, 8);
            EXPECT_EQ(b.WinASegment, 0xA000);
            EXPECT_EQ(b.WinGranularity, 64);
            EXPECT_EQ(b.WinSize, 64);
            // Bit 7 of the attributes announces a linear frame. It has to agree with PhysBasePtr,
            // which is 0 when none is offered.
            EXPECT_EQ(bool(b.ModeAttributes & 0x80), lfb);
            EXPECT_EQ(b.PhysBasePtr, lfb ? 0xE0000000u : 0u);
        }
    }
    // The fields sit where the VBE standard puts them.
    uint8_t raw[272];
    mode_info(0x105);
    dos_copy_from_conventional(raw, dos_transfer_area_linear(), sizeof raw);
    // Reads the bytes without the struct, so a wrong struct layout shared by both sides cannot
    // hide. The low byte comes first: 1024 is 0x0400, so 0x12 holds 0x00 and 0x13 holds 0x04.
    EXPECT_EQ(raw[0x12] | raw[0x13] << 8, 1024);
    EXPECT_EQ(raw[0x14] | raw[0x15] << 8, 768);
    EXPECT_EQ(raw[0x19], 8);
    // 2 MB, more than the 786,432 bytes that 1024 x 768 needs.
    EXPECT_GE(vpc_video_memory_size(), size_t(2) << 20);
}

TEST_F(Vpc, ModeInfoFailsForUnknownModesAndWhenConfiguredTo)
{
    // Only AH is compared here: 01h means that the call failed.
    EXPECT_EQ(call(0x10, 0x4F01, 0, 0x100).eax & 0xFF00, 0x0100u);
    EXPECT_EQ(call(0x10, 0x4F01, 0, 0x107).eax & 0xFF00, 0x0100u);
    VpcConfig config;
    config.fail_mode_info = true;
    reset(config);
    // Mode 101h is one the card has, so the failure can only come from the configuration.
    EXPECT_NE(call(0x10, 0x4F01, 0, 0x101).eax & 0xFF00, 0u);
}

TEST_F(Vpc, ModeSetWithAndWithoutTheLinearBit)
{
    // Bit 14 of BX asks for the linear frame: 0x4101 is 0x4000 plus mode 0x101. Each case starts
    // from a reset, so a refused call must leave text mode 3 in place.
    struct Case {
        bool lfb_offered;
        uint32_t bx, ax;
        int mode;
    } cases[] = {
        {true, 0x4101, 0x004F, 0x101}, {true, 0x0103, 0x004F, 0x103},
        {true, 0x4105, 0x004F, 0x105}, {false, 0x0105, 0x004F, 0x105},
        {false, 0x4101, 0x014F, 3},                               // no linear frame to give
        {true, 0x4100, 0x014F, 3},     {true, 0x0013, 0x014F, 3}, // modes the card lacks
    };
    for (const Case& c : cases) {
        VpcConfig config;
        config.lfb_offered = c.lfb_offered;
        reset(config);
        RealModeRegs r = call(0x10, 0x4F02, c.bx);
        EXPECT_EQ(r.eax, c.ax) << std::hex << c.bx;
        EXPECT_EQ(vpc_current_mode(), c.mode) << std::hex << c.bx;
        EXPECT_EQ(vpc_graphics_on(), c.mode != 3);
    }
    VpcConfig failing;
    failing.fail_mode_set = true;
    reset(failing);
    EXPECT_NE(call(0x10, 0x4F02, 0x4101).eax, 0x004Fu);
    EXPECT_FALSE(vpc_graphics_on());
}

TEST_F(Vpc, ModeSetClearsMemoryAndLoadsTheDefaultPalette)
{
    call(0x10, 0x4F02, 0x4101);
    uint32_t linear;
    ASSERT_TRUE(dpmi_map_physical(0xE0000000u, 640 * 480, &linear));
    dpmi_linear_to_pointer(linear)[1000] = 77;
    // Changes only the red part of entry 15. The table below expects 63 there again, which proves
    // that the mode set reloads the palette.
    port_out8(vga_dac_write_index, 15);
    port_out8(vga_dac_data, 1);
    // AX = 0003h is the plain BIOS call for text mode, not a VBE one, and it must also turn
    // graphics off.
    call(0x10, 0x0003);
    EXPECT_FALSE(vpc_graphics_on());
    EXPECT_EQ(vpc_current_mode(), 3);
    call(0x10, 0x4F02, 0x4103);
    // Offset 1000 held 77 before the switch, and text mode came between, so a stale byte would
    // show here.
    EXPECT_EQ(vpc_video_memory()[1000], 0);
    // Samples in DAC units, 0 to 63 per part: the first sixteen colours, the grey ramp from 16 to
    // 31, the hues after it and the black entries at the end.
    const struct {
        int index;
        uint8_t rgb[3];
    } entries[] = {{0, {0, 0, 0}},   {1, {0, 0, 42}},    {6, {42, 21, 0}},   {15, {63, 63, 63}},
                   {16, {0, 0, 0}},  {23, {24, 24, 24}}, {31, {63, 63, 63}}, {32, {0, 0, 63}},
                   {40, {63, 0, 0}}, {48, {0, 63, 0}},   {104, {0, 0, 28}},  {247, {11, 12, 16}},
                   {248, {0, 0, 0}}, {255, {0, 0, 0}}};
    for (const auto& e : entries) {
        uint8_t rgb[3];
        vpc_dac_entry(e.index, rgb);
        EXPECT_EQ(0, std::memcmp(rgb, e.rgb, 3))
            << e.index << ": " << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
    }
}

TEST_F(Vpc, WindowAIsAViewOfVideoMemoryAtTheBank)
{
    // Bit 14 is clear, so the mode is set for banked access.
    call(0x10, 0x4F02, 0x0105);
    uint32_t linear;
    ASSERT_TRUE(dpmi_map_physical(0xA0000, 0x10000, &linear));
    uint8_t* window = dpmi_linear_to_pointer(linear);
    // Bank 11 is the last one that 1024 x 768 reaches (12 x 65536 = 786432). Bank 31 is the last
    // of the 2 MB, beyond the visible picture.
    for (int bank : {0, 3, 11, 31}) {
        RealModeRegs r = call(0x10, 0x4F05, 0, 0, uint32_t(bank));
        EXPECT_EQ(r.eax, 0x004Fu);
        EXPECT_EQ(vpc_current_bank(), bank);
        // The value depends on the bank, so a window still showing the previous bank fails the
        // checks below. The second write hits the last byte of the window.
        window[0x1234] = uint8_t(bank + 1);
        window[0xFFFF] = uint8_t(bank + 101);
        EXPECT_EQ(vpc_video_memory()[bank * 65536 + 0x1234], bank + 1);
        EXPECT_EQ(vpc_video_memory()[bank * 65536 + 0xFFFF], bank + 101);
        EXPECT_EQ(vpc_display_memory()[bank * 65536 + 0x1234], bank + 1);
    }
    call(0x10, 0x4F05, 0, 0, 3);
    EXPECT_EQ(window[0x1234], 4); // reads come back through the window too
    // BH = 1 asks for the bank instead of setting it, and the answer comes back in DX.
    EXPECT_EQ(call(0x10, 0x4F05, 0x0100).edx, 3u);
    // Four switches in the loop and one back to bank 3. Asking for the position does not count.
    EXPECT_EQ(vpc_bank_switches(), 5);
    // Past the end of video memory, and window B, which the card lacks.
    EXPECT_EQ(call(0x10, 0x4F05, 0, 0, 32).eax, 0x014Fu);
    EXPECT_EQ(call(0x10, 0x4F05, 1, 0, 0).eax, 0x014Fu);
    // The two refused calls neither moved the window nor counted as switches.
    EXPECT_EQ(vpc_current_bank(), 3);
    EXPECT_EQ(vpc_bank_switches(), 5);
}

TEST_F(Vpc, MappingAcceptsOnlyTheCardsRanges)
{
    // The linear frame appears at 0x400000 and window A at 0x200000, with the offset into the
    // range kept: 0xE0010000 lies 0x10000 into the frame, so it maps to 0x410000. A range that
    // runs even one byte past its end is refused whole, and so is an empty one.
    struct Case {
        uint32_t physical, size;
        bool lfb_offered, refuse, ok;
        uint32_t linear;
    } cases[] = {
        {0xE0000000u, 1024 * 768, true, false, true, 0x400000},
        {0xE0000000u, 2u << 20, true, false, true, 0x400000},
        {0xE0010000u, 0x100, true, false, true, 0x410000},
        {0xE0000000u, (2u << 20) + 1, true, false, false, 0},
        {0xE0000000u, 640 * 480, false, false, false, 0}, // no linear frame offered
        {0xDFFFFFFFu, 16, true, false, false, 0},
        {0xFFFFFFF0u, 0x20, true, false, false, 0}, // wraps past 4 GB
        {0xA0000, 0x10000, false, false, true, 0x200000},
        {0xA0000, 0x10001, false, false, false, 0},
        {0xB8000, 0x1000, false, false, false, 0},
        {0x0, 0x1000, true, false, false, 0},
        {0xA0000, 0, true, false, false, 0},
        {0xA0000, 0x10000, true, true, false, 0},
        {0xE0000000u, 640 * 480, true, true, false, 0},
    };
    for (const Case& c : cases) {
        VpcConfig config;
        config.lfb_offered = c.lfb_offered;
        config.refuse_mapping = c.refuse;
        reset(config);
        uint32_t linear = 0;
        EXPECT_EQ(dpmi_map_physical(c.physical, c.size, &linear), c.ok) << std::hex << c.physical;
        if (c.ok) {
            EXPECT_EQ(linear, c.linear);
            // The two addresses must differ, so that a program using the physical address without
            // mapping it cannot work by luck.
            EXPECT_NE(linear, c.physical);
        }
    }
    // The frame pointer reaches video memory, and conventional memory sits at
    // linear 0 by the same rule.
    reset();
    uint32_t linear;
    ASSERT_TRUE(dpmi_map_physical(0xE0000000u, 640 * 480, &linear));
    EXPECT_EQ(dpmi_linear_to_pointer(linear), vpc_video_memory());
    // Real-mode services reach the area through a segment, so all of it has to lie below 1 MB.
    EXPECT_LT(dos_transfer_area_linear() + dos_transfer_area_size(), 0x100000u);
    EXPECT_EQ(dos_transfer_area_linear() % 16, 0u);
    EXPECT_GE(dos_transfer_area_size(), 512u);
}

TEST_F(Vpc, DacAutoIncrementsAndKeepsSixBits)
{
    port_out8(vga_dac_write_index, 254);
    // Ten values fill three entries and the red part of a fourth. The top two bits are dropped:
    // 0x47 becomes 7, 0xFF becomes 63 and 0x40 becomes 0.
    const uint8_t values[] = {1, 2, 3, 4, 5, 6, 0x47, 0xFF, 0x40, 9};
    for (uint8_t v : values)
        port_out8(vga_dac_data, v);
    EXPECT_EQ(port_in8(vga_dac_write_index), 1); // 254, 255, 0, then one part into 1
    const struct {
        int index;
        uint8_t rgb[3];
    } want[] = {{254, {1, 2, 3}}, {255, {4, 5, 6}}, {0, {0x07, 0x3F, 0x00}}};
    for (const auto& e : want) {
        uint8_t rgb[3];
        vpc_dac_entry(e.index, rgb);
        EXPECT_EQ(0, std::memcmp(rgb, e.rgb, 3)) << e.index;
    }
    uint8_t rgb[3];
    vpc_dac_entry(1, rgb);
    // A part takes effect as soon as it is written, without waiting for the other two.
    EXPECT_EQ(rgb[0], 9);
    // A new index starts a new entry; reads walk the same way from 3C7h.
    port_out8(vga_dac_write_index, 10);
    // Entry 1 was left after its red part. Setting the index starts again at red, so 33 must land
    // in the red of entry 10 and not in a green.
    port_out8(vga_dac_data, 33);
    port_out8(vga_dac_read_index, 255);
    uint8_t got[6];
    for (uint8_t& g : got)
        g = port_in8(vga_dac_data);
    // Entry 255 first, then the index wraps to entry 0.
    const uint8_t expected[6] = {4, 5, 6, 7, 63, 0};
    EXPECT_EQ(0, std::memcmp(got, expected, 6));
    vpc_dac_entry(10, rgb);
    EXPECT_EQ(rgb[0], 33);
    // A port with no device behind it reads as all ones.
    EXPECT_EQ(port_in8(0x60), 0xFF);
}

TEST_F(Vpc, MouseDriverResetsClampsToItsRangesAndReportsEachEvent)
{
    // The reset answers FFFFh in AX for a driver that is present and the number of buttons in BX.
    RealModeRegs r = call(0x33, 0x0000);
    EXPECT_EQ(r.eax, 0xFFFFu);
    EXPECT_EQ(r.ebx, 2u);
    call(0x33, 0x0007, 0, 639, 0); // reversed: the driver orders them
    call(0x33, 0x0008, 0, 10, 479);
    // Each event is buttons, x, y. With x limited to 0..639 and y to 10..479, {2, 700, 5} is
    // reported as {2, 639, 10}. A y of 65535 counts as large, not as -1, so it is held at 479 and
    // not at 10.
    const VpcMouseEvent events[] = {{1, 100, 200}, {2, 700, 5}, {3, 0, 65535}, {0, 639, 479}};
    for (const VpcMouseEvent& e : events)
        vpc_mouse_push(e);
    const uint32_t want[][3] = {{1, 100, 200}, {2, 639, 10}, {3, 0, 479}, {0, 639, 479}};
    for (const auto& w : want) {
        // One poll takes one event, in the order pushed.
        Poll p = poll_mouse();
        ASSERT_EQ(p.status, -1);
        EXPECT_EQ(p.r.ebx, w[0]);
        EXPECT_EQ(p.r.ecx, w[1]);
        EXPECT_EQ(p.r.edx, w[2]);
    }
    EXPECT_EQ(poll_mouse().status, 0); // the script is used up: the run ends
}

TEST_F(Vpc, UnservedFunctionsLeaveTheRegistersAlone)
{
    struct Case {
        uint8_t interrupt;
        uint32_t ax;
    } cases[] = {{0x10, 0x4F00}, {0x10, 0x4F03}, {0x10, 0x0013}, {0x10, 0x1010},
                 {0x33, 0x0001}, {0x33, 0x0004}, {0x21, 0x4C00}, {0x16, 0x0000}};
    for (const Case& c : cases) {
        RealModeRegs in{};
        // Each register gets its own value, and EBX has its upper half set, so a swap or a cut to
        // 16 bits would show too.
        in.eax = c.ax, in.ebx = 0x12345678, in.ecx = 0x9ABC, in.edx = 0xDEF0, in.es = 0x1234;
        RealModeRegs out = in;
        // Called directly, because call() would replace ES with the transfer area's segment.
        dpmi_real_mode_int(c.interrupt, &out);
        EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in)) << std::hex << int(c.interrupt) << " " << c.ax;
    }
    EXPECT_EQ(vpc_current_mode(), 3);
    // Calls that nothing serves are still logged, one entry for each of the eight cases.
    ASSERT_EQ(vpc_bios_calls().size(), 8u);
    // The seventh case is DOS's exit function. Through this route it is only logged, and the test
    // runs on.
    EXPECT_EQ(vpc_bios_calls()[6].interrupt, 0x21);
    EXPECT_EQ(vpc_bios_calls()[6].in.eax, 0x4C00u);
}

TEST_F(Vpc, CallLogKeepsRegistersInAndOut)
{
    call(0x33, 0x0000);
    call(0x10, 0x4F02, 0x4101);
    const auto& calls = vpc_bios_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].interrupt, 0x33);
    // The log holds the registers from before the call: EAX was 0 going in, although the service
    // answered FFFFh in the same register.
    EXPECT_EQ(calls[0].in.eax, 0u);
    EXPECT_EQ(calls[0].out.eax, 0xFFFFu);
    EXPECT_EQ(calls[1].in.ebx, 0x4101u);
    EXPECT_EQ(calls[1].out.eax, 0x004Fu);
    vpc_clear_bios_calls();
    EXPECT_TRUE(vpc_bios_calls().empty());
}

TEST_F(Vpc, ClockCountsNinetyOneUnitsASecond)
{
    // Taken before the first count, and the end time after the second, so the measured span
    // encloses both counts and is a fair upper limit even when the sleep overruns.
    auto t0 = std::chrono::steady_clock::now();
    uint32_t c0 = bios_clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    uint32_t c1 = bios_clock();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(c1 - c0, 22u); // 0.25 s at least, less rounding
    EXPECT_LE(c1 - c0, uint32_t(seconds * 91) + 1);
    // Finer than one BIOS tick (five units): it moves within 30 ms.
    uint32_t c2 = bios_clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // 30 ms is 2.7 units, so at least two whole ones pass.
    EXPECT_GE(bios_clock() - c2, 2u);
}

TEST_F(Vpc, WaitsAreSkippedHeadlessAndKeptOtherwise)
{
    auto t0 = std::chrono::steady_clock::now();
    bios_wait(1500);
    // The limit lies well below the 1500 ms asked for, yet leaves a slow machine plenty of room.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    VpcConfig config;
    config.skip_waits = false;
    reset(config);
    t0 = std::chrono::steady_clock::now();
    bios_wait(60);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(60));
}

// Reads an indexed PNG back: its palette and its pixels.
bool read_png(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels,
              std::vector<png_color>* palette)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must be read before the next assignment, which replaces the file's own format with the one
    // asked for.
    bool indexed = image.format & PNG_FORMAT_FLAG_COLORMAP;
    *width = int(image.width), *height = int(image.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    // The size macros work from image.format, so they give the right sizes only once it is set:
    // here one index byte per pixel and three bytes per palette entry.
    pixels->resize(PNG_IMAGE_SIZE(image));
    std::vector<uint8_t> map(PNG_IMAGE_COLORMAP_SIZE(image));
    int entries = int(image.colormap_entries);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, map.data()))
        return false;
    palette->clear();
    for (int i = 0; i < entries; i++)
        palette->push_back({map[i * 3], map[i * 3 + 1], map[i * 3 + 2]});
    // A picture that is not indexed counts as a failure, even though it was read.
    return indexed;
}

TEST_F(Vpc, FramesAreCapturedAtTheFirstPollAfterAClockRead)
{
    // An array and not a literal pointer, because mkdtemp writes the chosen name over the X's.
    char dir[] = "/tmp/vpc-frames-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    VpcConfig config;
    config.frames_dir = dir;
    config.program_name = "demo";
    reset(config);
    vpc_session_reset(); // the host writes the frames the machine captures
    call(0x10, 0x4F02, 0x4101);
    uint8_t* frame = const_cast<uint8_t*>(vpc_video_memory());
    // 640 is no multiple of 251, so each row starts at another value and a shifted or repeated row
    // would be noticed.
    for (int i = 0; i < 640 * 480; i++)
        frame[i] = uint8_t(i % 251);
    port_out8(vga_dac_write_index, 200);
    for (uint8_t v : {63, 1, 32})
        port_out8(vga_dac_data, v);
    // Three events for four polls, so the last poll finds none.
    for (int i = 0; i < 3; i++)
        vpc_mouse_push({0, 1, 1});
    poll_mouse(); // no clock read yet: nothing captured
    EXPECT_EQ(vpc_frames_captured(), 0);
    bios_clock();
    poll_mouse();
    // No clock read since the previous poll, so this one adds no frame.
    poll_mouse();
    EXPECT_EQ(vpc_frames_captured(), 1);
    bios_clock();
    Poll last = poll_mouse(); // captures, then finds the script used up
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(vpc_frames_captured(), 2);

    for (const char* name : {"demo-000.png", "demo-001.png"}) {
        int w, h;
        std::vector<uint8_t> pixels;
        std::vector<png_color> palette;
        std::string path = std::string(dir) + "/" + name;
        ASSERT_TRUE(read_png(path, &w, &h, &pixels, &palette)) << path;
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        ASSERT_EQ(palette.size(), 256u);
        EXPECT_EQ(palette[200].red, 255); // 6 bits widened as (v << 2) | (v >> 4)
        EXPECT_EQ(palette[200].green, 4);
        EXPECT_EQ(palette[200].blue, 130);
        // Entry 1 keeps its default blue of 42, which widens to 168 | 2 = 170.
        EXPECT_EQ(palette[1].blue, 170);
        EXPECT_EQ(0, std::memcmp(pixels.data(), frame, 640 * 480));
        // rmdir below removes only an empty folder, so the pictures have to go first.
        std::remove(path.c_str());
    }
    rmdir(dir);
}

int mapping_lines()
{
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    int n = 0;
    // The kernel lists one mapping per line, so the newlines count them.
    for (int c; (c = std::fgetc(f)) != EOF;)
        n += c == '\n';
    std::fclose(f);
    return n;
}

TEST_F(Vpc, ResetsManyTimesWithoutLeakingAndStartsFresh)
{
    // One mode and bank are set before the counts are taken, so that what the first use opens or
    // maps is part of the baseline.
    call(0x10, 0x4F02, 0x0105);
    call(0x10, 0x4F05, 0, 0, 7);
    int fds = open_descriptors(), maps = mapping_lines();
    for (int i = 0; i < 300; i++) {
        reset();
        call(0x10, 0x4F02, 0x0105);
        // Banks 0 to 11, all within the visible picture of this mode.
        call(0x10, 0x4F05, 0, 0, uint32_t(i % 12));
        const_cast<uint8_t*>(vpc_video_memory())[i] = 1;
        vpc_mouse_push({1, 2, 3});
    }
    EXPECT_EQ(open_descriptors(), fds);
    // Two lines of slack for the allocator's own changes. One mapping leaked per round would add
    // about 300.
    EXPECT_LE(mapping_lines(), maps + 2);
    reset();
    EXPECT_EQ(vpc_current_mode(), 3);
    EXPECT_EQ(vpc_current_bank(), 0);
    EXPECT_EQ(vpc_bank_switches(), 0);
    EXPECT_TRUE(vpc_bios_calls().empty());
    // Round 5 of the loop wrote a 1 here.
    EXPECT_EQ(vpc_video_memory()[5], 0);
    EXPECT_EQ(poll_mouse().status, 0); // the pushed events went with the reset
}

} // namespace
