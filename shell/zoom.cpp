// The mouse pointer drawn over the finished picture, and the zoom on a click.
#include "shell/zoom.h"

#include "display/screen.h"
#include "platform/vpc.h"
#include "shell/autolimit.h"
#include "shell/colours.h"
#include "shell/explore.h"
#include "shell/place.h"
#include "shell/state.h"
#include "view/deep_view.h"

const uint8_t pointer_sprite[16][12] = {
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0}, {1, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0},
    {1, 2, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0}, {1, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0, 0},
    {1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0},
    {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}, {1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0},
    {1, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

uint8_t pointer_save[16][12];
bool pointer_drawn = false;
int pointer_x = 0, pointer_y = 0;

namespace {

// The driver's ranges keep the position on the screen; the rectangle can
// still hang over the right and bottom edges, so it is cut there.
int clip_right(int x) { return x + 12 < screen.width ? x + 12 : screen.width; }
int clip_bottom(int y) { return y + 16 < screen.height ? y + 16 : screen.height; }

void pointer_restore()
{
    for (int r = pointer_y; r < clip_bottom(pointer_y); r++)
        for (int k = pointer_x; k < clip_right(pointer_x); k++)
            screen_plot(k, r, pointer_save[r - pointer_y][k - pointer_x]);
}

void pointer_draw(int x, int y)
{
    for (int r = y; r < clip_bottom(y); r++)
        for (int k = x; k < clip_right(x); k++)
            pointer_save[r - y][k - x] = screen_read(k, r);
    for (int r = y; r < clip_bottom(y); r++)
        for (int k = x; k < clip_right(x); k++)
            if (uint8_t colour = pointer_sprite[r - y][k - x])
                screen_plot(k, r, colour);
    pointer_drawn = true;
    pointer_x = x;
    pointer_y = y;
}

// INT 16h: the waiting key, taken, or 0 when none waits. Back and Forward
// come with the presses of the same key typed straight after, taken at once
// (AH = F0h) so that they make one step of N.
uint16_t take_key(int* presses)
{
    RealModeRegs regs{};
    regs.eax = 0x0100;
    dpmi_real_mode_int(0x16, &regs);
    if (regs.flags & vpc_flag_zero)
        return 0;
    const uint16_t waiting = uint16_t(regs.eax);
    const bool run = waiting == bios_key_backspace || waiting == bios_key_shift_backspace;
    regs = RealModeRegs{};
    regs.eax = run ? 0xF000 : 0x0000;
    dpmi_real_mode_int(0x16, &regs);
    *presses = run ? int(regs.ecx & 0xFFFF) : 1;
    return uint16_t(regs.eax);
}

// INT 16h AH = 02h: Shift, as it was when the reported button went down.
bool shift_held()
{
    RealModeRegs regs{};
    regs.eax = 0x0200;
    dpmi_real_mode_int(0x16, &regs);
    return regs.eax & vpc_shift_flag;
}

} // namespace

void zoom_interact()
{
    // Any earlier save belongs to a picture that has been cleared since.
    pointer_drawn = false;
    for (;;) {
        RealModeRegs regs{};
        regs.eax = 0x0003;
        dpmi_real_mode_int(0x33, &regs);
        int buttons = int(regs.ebx & 0xFFFF);
        int x = int(regs.ecx & 0xFFFF);
        int y = int(regs.edx & 0xFFFF);
        // A pointer at rest is left alone: no pixel written, no bank switched.
        if (!pointer_drawn || x != pointer_x || y != pointer_y) {
            if (pointer_drawn)
                pointer_restore();
            pointer_draw(x, y);
        }
        // No wait for the release: a held button zooms again after the next render.
        MouseClick click = mouse_click_of(uint32_t(buttons));
        if (click == MouseClick::left && shift_held()) {
            explore_dive(x, y);
            return;
        }
        if (click != MouseClick::none) {
            explore_click(click, x, y);
            return;
        }
        if (int wheel = mouse_wheel_of(uint32_t(buttons))) {
            explore_wheel(wheel, x, y);
            return;
        }
        int presses = 1;
        uint16_t key = take_key(&presses);
        // The place and the colours change no pixel: no render for them.
        if (key == bios_key_place) {
            place_tell();
            continue;
        }
        if (colours_key(key))
            continue;
        if (autolimit_key(key))
            return;
        colours_tick();
        // A key that the programs do not read is taken and forgotten.
        if (key && explore_key_presses(key, presses))
            return;
    }
}

const char* zoom_in(int x, int y)
{
    if (view_deep)
        return deep_zoom_in(x, y);
    const View before = view;
    int qw = screen.width / 4;
    int qh = screen.height / 4;
    double cr = view.minr + step_r * double(x);
    double ci = view.neg_maxi + step_i * double(y);
    view.minr = cr - step_r * double(qw);
    view.maxr = cr + step_r * double(qw);
    view.neg_maxi = ci - step_i * double(qh);
    view.neg_mini = ci + step_i * double(qh);
    // The first zoom that leaves doubles behind is done again exactly.
    if (!view_held_by_doubles(view, screen.width, screen.height)) {
        view = before;
        return deep_zoom_in_from(before, x, y);
    }
    return nullptr;
}

void zoom_out(int x, int y)
{
    if (view_deep) {
        deep_zoom_out(x, y);
        return;
    }
    int qw = screen.width / 4;
    int qh = screen.height / 4;
    // The old window, halved, lands centred on the clicked pixel.
    view.minr = view.minr - 2 * (step_r * double(x - qw));
    view.maxr = view.minr + 2 * (step_r * double(screen.width));
    view.neg_maxi = view.neg_maxi - 2 * (step_i * double(y - qh));
    view.neg_mini = view.neg_maxi + 2 * (step_i * double(screen.height));
}
