// Opening the VESA mode and the calls that the inline pixel operations make.
// Every BIOS call goes through the real-mode interrupt service with only the
// registers it needs.
#include "display/screen_base.h"

#include <cstdio>
#include <cstdlib>

#include "platform/vpc.h"

Screen screen;

namespace {

uint32_t mode_info_u16(int offset)
{
    return uint32_t(screen.mode_info[offset]) | uint32_t(screen.mode_info[offset + 1]) << 8;
}

uint32_t mode_info_u32(int offset)
{
    return mode_info_u16(offset) | mode_info_u16(offset + 2) << 16;
}

} // namespace

uint8_t* screen_get_mode_info(int mode)
{
    uint32_t area = dos_transfer_area_linear();
    RealModeRegs r{};
    r.eax = 0x4F01;
    r.ecx = uint32_t(mode);
    r.es = uint16_t(area >> 4);
    r.edi = 0;
    dpmi_real_mode_int(0x10, &r);
    if ((r.eax >> 8) & 0xFF)
        return nullptr;
    dos_copy_from_conventional(screen.mode_info, area, sizeof screen.mode_info);
    return screen.mode_info;
}

void screen_open(int mode)
{
    if (!screen_get_mode_info(mode)) {
        std::printf("Get VESA mode info failed.\n");
        dos_exit(1);
    }
    if (mode_info_u16(0x00) & 0x80) {
        screen.linear = true;
        std::printf("Using linear frame buffer.\n");
    } else {
        std::printf("Using banked mode.\n");
    }
    screen.width = int16_t(mode_info_u16(0x12));
    screen.height = int16_t(mode_info_u16(0x14));

    uint32_t physical = screen.linear ? mode_info_u32(0x28) : 0xA0000;
    uint32_t size = screen.linear ? uint32_t(screen.width * screen.height) : 0x10000;
    uint32_t linear_address = 0;
    if (!dpmi_map_physical(physical, size, &linear_address)) {
        std::printf("Physical mapping of address 0x%x failed!\n", physical);
        dos_exit(2);
    }
    std::printf("Vesa mode %x: %d x %d, %s frame: 0x%x\n", mode, screen.width, screen.height,
                screen.linear ? "linear" : "banked", linear_address);
    // Seen while the text screen is still up, and not lost in a pipe when the
    // program is stopped from outside.
    std::fflush(stdout);
    bios_wait(1500);

    RealModeRegs r{};
    r.eax = 0x4F02;
    r.ebx = uint32_t(mode) | (screen.linear ? 0x4000u : 0u);
    dpmi_real_mode_int(0x10, &r);
    if ((r.eax & 0xFFFF) != 0x004F) {
        std::printf("Mode set failed!\n");
        dos_exit(3);
    }
    screen.frame = dpmi_linear_to_pointer(linear_address);

    size_t rows = screen.height > 0 ? size_t(screen.height) : 0;
    screen.row_offset = static_cast<int*>(std::malloc((rows ? rows : 1) * sizeof(int)));
    if (!screen.row_offset) {
        // Graphics is already on: go back to text so the line can be read.
        screen_close();
        std::printf("Out of memory for the screen's row table.\n");
        dos_exit(1);
    }
    for (size_t y = 0; y < rows; y++)
        screen.row_offset[y] = int(y) * screen.width;
}

void screen_release()
{
    std::free(screen.row_offset);
    screen = Screen{};
}

void screen_close()
{
    RealModeRegs r{};
    r.eax = 0x0003;
    dpmi_real_mode_int(0x10, &r);
}

void screen_set_bank(int bank)
{
    RealModeRegs r{};
    r.eax = 0x4F05;
    r.ebx = 0;
    r.edx = uint32_t(bank);
    dpmi_real_mode_int(0x10, &r);
    screen.bank = bank;
}
