// A small program on the virtual PC for the boot and window tests: it opens
// mode 101h (linear or banked, as the card offers), draws a pattern, and for
// each click prints "click BUTTONS X Y" and marks the spot in the next frame.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/vpc.h"

namespace {

constexpr int W = 640, H = 480;
uint8_t* frame;
bool linear;
int bank = -1;

void bios(uint8_t interrupt, RealModeRegs* r) { dpmi_real_mode_int(interrupt, r); }

void plot(int x, int y, uint8_t colour)
{
    int offset = y * W + x;
    if (linear) {
        frame[offset] = colour;
        return;
    }
    if (offset >> 16 != bank) {
        RealModeRegs r{};
        r.eax = 0x4F05;
        r.edx = uint32_t(offset >> 16);
        bios(0x10, &r);
        bank = offset >> 16;
    }
    frame[offset & 0xFFFF] = colour;
}

void open_screen()
{
    RealModeRegs r{};
    r.eax = 0x4F01;
    r.ecx = 0x101;
    r.es = uint16_t(dos_transfer_area_linear() >> 4);
    bios(0x10, &r);
    uint8_t info[272];
    dos_copy_from_conventional(info, dos_transfer_area_linear(), sizeof info);
    linear = info[0] & 0x80;
    uint32_t physical;
    std::memcpy(&physical, info + 40, 4);
    if (!linear)
        physical = 0xA0000;
    uint32_t address;
    if (!dpmi_map_physical(physical, linear ? W * H : 0x10000, &address)) {
        std::printf("mapping failed\n");
        dos_exit(2);
    }
    // Reported before the switch, as the programs report their mode.
    std::printf("mode 101h, 640 x 480\n");
    std::fflush(stdout);
    r = RealModeRegs{};
    r.eax = 0x4F02;
    r.ebx = 0x101 | (linear ? 0x4000 : 0);
    bios(0x10, &r);
    if ((r.eax & 0xFFFF) != 0x4F) {
        std::printf("mode set failed\n");
        dos_exit(3);
    }
    frame = dpmi_linear_to_pointer(address);
    std::printf("%s frame at 0x%x\n", linear ? "linear" : "banked", address);
}

void square(int x0, int y0, uint8_t colour)
{
    for (int y = y0; y < y0 + 8 && y < H; y++)
        for (int x = x0; x < x0 + 8 && x < W; x++)
            plot(x, y, colour);
}

} // namespace

int program_main(int, char**)
{
    open_screen();
    // Entry 1 becomes orange, to show that the DAC reaches the picture.
    port_out8(vga_dac_write_index, 1);
    for (uint8_t v : {63, 32, 0})
        port_out8(vga_dac_data, v);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            plot(x, y, uint8_t(32 + (x / 20 + y / 20) % 200));
    RealModeRegs r{};
    bios(0x33, &r);
    r = RealModeRegs{};
    r.eax = 7, r.ecx = 0, r.edx = W - 1;
    bios(0x33, &r);
    r.eax = 8, r.ecx = 0, r.edx = H - 1;
    bios(0x33, &r);
    for (;;) {
        bios_clock();
        do {
            r = RealModeRegs{};
            r.eax = 3;
            bios(0x33, &r);
        } while ((r.ebx & 3) == 0);
        int x = int(r.ecx & 0xFFFF), y = int(r.edx & 0xFFFF);
        std::printf("click %u %d %d\n", r.ebx & 3, x, y);
        std::fflush(stdout);
        square(x, y, uint8_t(r.ebx & 3));
        // Wait for the release, so that one click is one frame.
        do {
            r = RealModeRegs{};
            r.eax = 3;
            bios(0x33, &r);
        } while (r.ebx & 3);
    }
}
