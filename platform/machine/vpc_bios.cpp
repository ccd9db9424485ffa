// The card's BIOS (VBE 4F01h, 4F02h, 4F05h and the text mode), the mouse
// driver (INT 33h) and the frame captures that mouse polls trigger.
#include <cstdio>
#include <cstring>

#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_state.h"

namespace {

// Answers the program's video and mouse interrupts from the shared vpc state and returns results
// in the low halves of the caller's registers. vpc_int10 picks text mode, mode information, mode
// set or bank switch by AX; vpc_int33 resets, polls or limits the mouse. A mouse reset takes its
// ranges from the mode then set, so a program that changes mode has to reset again to reach the
// whole screen. A poll first captures a frame if the clock was read since the last one, then takes
// its event from the script or, once that is used up, from the backend.
constexpr VpcMode modes[] = {{0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}};

// Real-mode results are 16 bits wide, so the upper half survives: 0x12345678 given 0x004F becomes
// 0x1234004F.
void set_low16(uint32_t* reg, uint32_t value) { *reg = (*reg & 0xFFFF0000u) | (value & 0xFFFFu); }
uint32_t low16(uint32_t reg) { return reg & 0xFFFFu; }

// AL = 4Fh says that the function is supported; AH is 0 for success and 1 for failure.
constexpr uint32_t vbe_ok = 0x004F;
constexpr uint32_t vbe_failed = 0x014F;

void mode_info(RealModeRegs* r)
{
    // Drops the flag bits above the mode number, so 0x4101 is looked up as 0x101.
    const VpcMode* mode = vpc_find_mode(int(low16(r->ecx)) & 0x1FF);
    uint32_t where = uint32_t(r->es) * 16 + low16(r->edi);
    // Segment 0xFFFF with offset 0xFFFF gives 0x10FFEF, beyond the first megabyte, so the whole
    // block must be shown to fit before it is copied to vpc.base.
    if (vpc.config.fail_mode_info || !mode || where + sizeof(VbeModeInfoBlock) > vpc_conventional_size) {
        set_low16(&r->eax, vbe_failed);
        return;
    }
    // Starts as zeros, which is what the fields not set below report, those of window B among
    // them.
    VbeModeInfoBlock b{};
    b.ModeAttributes = 0x1B | (vpc.config.lfb_offered ? 0x80 : 0); // supported, colour graphics
    b.WinAAttributes = 0x07; // relocatable, readable, writable
    // In KB, and equal to vpc_window_size: window_control counts its banks in the same steps.
    b.WinGranularity = 64;
    b.WinSize = 64;
    b.WinASegment = 0xA000;
    b.BytesPerScanLine = uint16_t(mode->width);
    b.XResolution = uint16_t(mode->width);
    b.YResolution = uint16_t(mode->height);
    b.XCharSize = 8;
    b.YCharSize = 16;
    b.NumberOfPlanes = 1;
    b.BitsPerPixel = 8;
    b.NumberOfBanks = 1;
    b.MemoryModel = 4; // packed pixel
    // The field holds the number of pages less one: 2097152 / (640 * 480) is 6, so mode 0x101
    // reports 5.
    b.NumberOfImagePages = uint8_t(vpc_video_size / uint32_t(mode->width * mode->height) - 1);
    b.Reserved0 = 1;
    b.PhysBasePtr = vpc.config.lfb_offered ? vpc_lfb_physical : 0;
    b.LinBytesPerScanLine = uint16_t(mode->width);
    b.BnkNumberOfImagePages = b.NumberOfImagePages;
    b.LinNumberOfImagePages = b.NumberOfImagePages;
    std::memcpy(vpc.base + where, &b, sizeof b);
    set_low16(&r->eax, vbe_ok);
}

void text_mode()
{
    // Only a graphics mode has the backend open, so a second call for text mode does not close it
    // again.
    if (vpc.graphics && vpc.backend)
        vpc.backend->close();
    vpc.graphics = false;
    vpc.mode = 3;
    vpc.width = vpc.height = 0;
    // The DAC keeps its entries, so a palette written before a failure
    // can still be seen after the return to text mode.
}

void set_mode(RealModeRegs* r)
{
    uint32_t bx = low16(r->ebx);
    int number = int(bx & 0x1FF);
    bool linear = bx & 0x4000;
    bool keep_memory = bx & 0x8000;
    // Mode 3 is not in the table and is taken before the lookup, which would refuse it.
    if (number == 3 && !vpc.config.fail_mode_set) {
        text_mode();
        set_low16(&r->eax, vbe_ok);
        return;
    }
    const VpcMode* mode = vpc_find_mode(number);
    // The mask 0x3600 refuses bits 9, 10, 12 and 13. Bit 14 is let through only when the linear
    // frame buffer is offered.
    if (vpc.config.fail_mode_set || !mode || (linear && !vpc.config.lfb_offered) || (bx & 0x3600) != 0) {
        set_low16(&r->eax, vbe_failed);
        return;
    }
    // Comes before any change to vpc, so that a mode the backend cannot show leaves the old mode,
    // its memory and its palette as they were.
    if (vpc.backend && !vpc.backend->open(*mode)) {
        set_low16(&r->eax, vbe_failed);
        return;
    }
    if (!keep_memory)
        vpc_zero_video_memory();
    vpc_remap_window(0);
    vpc.mode = number;
    vpc.graphics = true;
    vpc.width = mode->width;
    vpc.height = mode->height;
    vpc_default_palette();
    set_low16(&r->eax, vbe_ok);
}

void window_control(RealModeRegs* r)
{
    uint32_t bx = low16(r->ebx);
    if (bx == 0x0000) {
        uint32_t bank = low16(r->edx);
        // 2 MB holds banks 0 to 31. The product needs 64 bits: bank 0xFFFF gives 2^32, which would
        // wrap to 0 in 32 bits and pass.
        if ((uint64_t(bank) + 1) * vpc_window_size > vpc_video_size) {
            set_low16(&r->eax, vbe_failed);
            return;
        }
        vpc_remap_window(int(bank));
        vpc.bank_switches++;
        set_low16(&r->eax, vbe_ok);
    } else if (bx == 0x0100) {
        // Reads the bank back in DX, where the call above takes it.
        set_low16(&r->edx, uint32_t(vpc.bank));
        set_low16(&r->eax, vbe_ok);
    } else {
        set_low16(&r->eax, vbe_failed); // there is no window B
    }
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void capture_frame()
{
    if (!vpc.graphics)
        return;
    // Counts the frame even when none are written, so vpc.frames tells how many there were either
    // way.
    int n = vpc.frames++;
    if (!vpc.frames_on)
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s-%03d.png", vpc.frames_dir.c_str(),
                  vpc.program_name.c_str(), n);
    uint8_t dac[vga_dac_bytes];
    vpc_dac_snapshot(dac);
    // dos_exit must not return here, since the call after this block goes through the observer.
    if (!vpc.observer || !vpc.observer->frame) {
        std::fprintf(stderr, "vpc: frames asked for, but nothing writes them\n");
        dos_exit(4);
    }
    vpc.observer->frame(path, vpc.display, vpc.width, vpc.height, dac);
}

// A key line's presses are all taken, one by one and in order, before the
// script's next line is read (and, headless, before its end): till then a
// poll reports no button. A program that has not looked at the keyboard
// for many polls is not waited for: the presses left are named in a line.
bool script_keys_waiting()
{
    constexpr int patience = 64; // polls; the viewers look at every one
    const uint32_t reads = vpc_keyboard_reads();
    const bool idle = reads == vpc.key_reads_seen;
    vpc.key_reads_seen = reads;
    if (!vpc_keyboard_scripted_waiting()) {
        vpc.key_idle_polls = 0;
        return false;
    }
    vpc.key_idle_polls = idle ? vpc.key_idle_polls + 1 : 0;
    if (vpc.key_idle_polls < patience)
        return true;
    vpc.key_idle_polls = 0;
    vpc.keys_lost = true;
    std::fprintf(stderr, "vpc: the program reads no keys; not taken: %s\n",
                 vpc_keyboard_drop_scripted().c_str());
    return false;
}

void mouse_poll(RealModeRegs* r)
{
    if (vpc.clock_read) {
        vpc.clock_read = false;
        capture_frame();
    }
    // Beside the buttons: the wheel's notch in the high byte, and the press's Shift.
    uint16_t extra = 0;
    bool shift = false;
    const bool keys_wait = script_keys_waiting();
    // A stop whose render is not watched is passed over.
    while (!keys_wait && vpc.script_next < vpc.script.size() && vpc.script[vpc.script_next].stop)
        vpc.script_next++;
    if (keys_wait) {
        vpc.mouse_buttons = 0;
    } else if (vpc.script_next < vpc.script.size()) {
        const VpcMouseEvent& e = vpc.script[vpc.script_next++];
        if (e.key) {
            vpc_keyboard_type(e.key, e.presses, true);
            vpc.mouse_buttons = 0;
        } else {
            vpc.mouse_buttons = e.buttons & 3;
            vpc.mouse_x = e.x;
            vpc.mouse_y = e.y;
            extra = uint16_t(uint8_t(e.wheel) << 8);
            shift = e.shift;
        }
    } else if (vpc.backend && vpc.backend->mouse) {
        uint16_t buttons = 0;
        vpc.backend->mouse(&buttons, &vpc.mouse_x, &vpc.mouse_y);
        vpc.mouse_buttons = buttons & 3;
        extra = buttons & 0xFF00;
        shift = buttons & vpc_poll_shift;
    } else {
        dos_exit(0); // headless and the script is used up: the run is over
    }
    if (vpc.mouse_buttons)
        extra = 0;
    vpc_keyboard_set_shift(shift && vpc.mouse_buttons);
    vpc.mouse_x = clamp(vpc.mouse_x, vpc.x_min, vpc.x_max);
    vpc.mouse_y = clamp(vpc.mouse_y, vpc.y_min, vpc.y_max);
    if (vpc.observer && vpc.observer->poll)
        vpc.observer->poll(
            uint16_t(vpc.mouse_buttons | extra | (shift && vpc.mouse_buttons ? vpc_poll_shift : 0)),
            vpc.mouse_x, vpc.mouse_y);
    set_low16(&r->ebx, uint32_t(vpc.mouse_buttons | extra));
    set_low16(&r->ecx, uint32_t(vpc.mouse_x));
    set_low16(&r->edx, uint32_t(vpc.mouse_y));
}

void set_range(RealModeRegs* r, int* lo, int* hi, int* position)
{
    // The limits are signed, so 0xFFFF means -1. They may come in either order, and the pointer is
    // pulled into the new range at once.
    int a = int16_t(low16(r->ecx));
    int b = int16_t(low16(r->edx));
    *lo = a < b ? a : b;
    *hi = a < b ? b : a;
    *position = clamp(*position, *lo, *hi);
}

} // namespace

const VpcMode& vpc_largest_mode()
{
    const VpcMode* largest = &modes[0];
    for (const VpcMode& m : modes)
        if (m.width * m.height > largest->width * largest->height)
            largest = &m;
    return *largest;
}

const VpcMode* vpc_find_mode(int number)
{
    for (const VpcMode& m : modes)
        if (m.number == number)
            return &m;
    return nullptr;
}

void vpc_int10(RealModeRegs* r)
{
    // AX = 0003h is the classic mode set with mode 3. Any other value not listed leaves the
    // registers untouched.
    uint32_t ax = low16(r->eax);
    if (ax == 0x0003)
        text_mode();
    else if (ax == 0x4F01)
        mode_info(r);
    else if (ax == 0x4F02)
        set_mode(r);
    else if (ax == 0x4F05)
        window_control(r);
}

void vpc_int33(RealModeRegs* r)
{
    switch (low16(r->eax)) {
    case 0x0000:
        vpc.x_min = 0;
        // Text mode has a virtual screen of 640 by 200. In 1024 by 768 the ranges end at 1023 and
        // 767, and the pointer starts at 512, 384.
        vpc.x_max = vpc.graphics ? vpc.width - 1 : 639;
        vpc.y_min = 0;
        vpc.y_max = vpc.graphics ? vpc.height - 1 : 199;
        vpc.mouse_x = (vpc.x_max + 1) / 2;
        vpc.mouse_y = (vpc.y_max + 1) / 2;
        vpc.mouse_buttons = 0;
        // AX = FFFFh says that a driver is installed, and BX gives its number of buttons.
        set_low16(&r->eax, 0xFFFF);
        set_low16(&r->ebx, 2);
        break;
    case 0x0003: mouse_poll(r); break;
    case 0x0007: set_range(r, &vpc.x_min, &vpc.x_max, &vpc.mouse_x); break;
    case 0x0008: set_range(r, &vpc.y_min, &vpc.y_max, &vpc.mouse_y); break;
    default: break;
    }
}

// The VGA BIOS's 256-colour palette: 16 EGA colours, 16 greys, nine hue
// wheels of 24 (three intensities, three saturations each), 8 black.
void vpc_default_palette()
{
    static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    static const uint8_t wheels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 45, 54, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Held to the end, so that the generation count moves together with the entries.
    std::lock_guard<std::mutex> hold(vpc.dac_lock);
    uint8_t* d = vpc.dac;
    std::memcpy(d, ega, sizeof ega);
    for (int i = 0; i < 16; i++)
        std::memset(d + (16 + i) * 3, greys[i], 3);
    for (int w = 0; w < 9; w++) {
        // Five levels from lowest to highest; l[0] and l[4] are the ends between which a component
        // moves.
        const uint8_t* l = wheels[w];
        for (int k = 0; k < 24; k++) {
            // Blue to magenta, red, yellow, green, cyan and back: one
            // component climbs or falls per step of four.
            int seg = k / 4, s = k % 4;
            // Entry k = 5 of the first wheel has seg 1 and s 1: red stays at 63, green at 0, and
            // blue has come down to 47.
            int up = l[s], down = l[4 - s];
            int rgb[6][3] = {{up, l[0], l[4]},   {l[4], l[0], down}, {l[4], up, l[0]},
                             {down, l[4], l[0]}, {l[0], l[4], up},   {l[0], down, l[4]}};
            // The wheels fill entries 32 to 247, which leaves the last 8 for the memset below.
            uint8_t* e = d + (32 + w * 24 + k) * 3;
            for (int c = 0; c < 3; c++)
                e[c] = uint8_t(rgb[seg][c]);
        }
    }
    std::memset(d + 248 * 3, 0, 8 * 3);
    vpc.dac_generation++;
}
