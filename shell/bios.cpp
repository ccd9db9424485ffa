// The register sets of the BIOS and driver calls the shell makes.
#include "shell/bios.h"

#include <algorithm>
#include <cstring>

#include "platform/vpc.h"

MouseState mouse_poll()
{
    RealModeRegs regs{};
    regs.eax = 0x0003;
    dpmi_real_mode_int(0x33, &regs);
    return {regs.ebx & 0xFFFF, int(regs.ecx & 0xFFFF), int(regs.edx & 0xFFFF)};
}

namespace {
void mouse_call(uint32_t function, uint32_t cx = 0, uint32_t dx = 0)
{
    RealModeRegs r{};
    r.eax = function;
    r.ecx = cx;
    r.edx = dx;
    dpmi_real_mode_int(0x33, &r);
}
} // namespace

void mouse_reset() { mouse_call(0x0000); }

void mouse_set_range(int width, int height)
{
    // The driver's limits are inclusive: a width of 640 gives columns 0 to 639.
    mouse_call(0x0007, 0, uint32_t(width - 1));
    mouse_call(0x0008, 0, uint32_t(height - 1));
}

uint16_t key_take(int* presses)
{
    RealModeRegs regs{};
    regs.eax = 0x0100;
    dpmi_real_mode_int(0x16, &regs);
    // A set zero flag means no key waits; *presses is then left unwritten.
    if (regs.flags & vpc_flag_zero)
        return 0;
    const uint16_t waiting = uint16_t(regs.eax);
    // The peek leaves the key in the buffer, so its code can still choose the call that removes
    // it.
    const bool run = waiting == bios_key_backspace || waiting == bios_key_shift_backspace;
    regs = RealModeRegs{};
    regs.eax = run ? 0xF000 : 0x0000;
    dpmi_real_mode_int(0x16, &regs);
    *presses = run ? int(regs.ecx & 0xFFFF) : 1;
    return uint16_t(regs.eax);
}

bool key_shift_held()
{
    RealModeRegs regs{};
    regs.eax = 0x0200;
    dpmi_real_mode_int(0x16, &regs);
    return regs.eax & vpc_shift_flag;
}

uint32_t timer_ticks()
{
    RealModeRegs r{};
    r.eax = 0x0000;
    dpmi_real_mode_int(0x1A, &r);
    // CX holds the high half: CX = 1 and DX = 2 give 65538.
    return (r.ecx & 0xFFFF) << 16 | (r.edx & 0xFFFF);
}

void title_set(const char* text)
{
    const uint32_t area = dos_transfer_area_linear();
    size_t room = dos_transfer_area_size();
    // The room counts the terminator, so at most vpc_title_limit characters are copied.
    if (room > vpc_title_limit + 1)
        room = vpc_title_limit + 1;
    char* to = reinterpret_cast<char*>(dpmi_linear_to_pointer(area));
    const size_t n = std::min(std::strlen(text), room - 1);
    std::memcpy(to, text, n);
    to[n] = '\0';
    RealModeRegs r{};
    r.eax = 0x168E;
    r.edx = 0;
    // Real mode addresses the text as ES:DI, segment times 16 plus offset: linear 0x12345 becomes
    // 0x1234 and 5.
    r.es = uint16_t(area / 16);
    r.edi = area % 16;
    dpmi_real_mode_int(0x2F, &r);
}
