// The mouse pointer drawn over the finished picture, and the input polled
// until a click or a key asks for the next render.
#include "shell/input.h"

#include "display/screen.h"
#include "platform/vpc.h"
#include "shell/autolimit.h"
#include "shell/bios.h"
#include "shell/colours.h"
#include "shell/explore.h"
#include "shell/place.h"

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

} // namespace

void input_interact()
{
    // Any earlier save belongs to a picture that has been cleared since.
    pointer_drawn = false;
    for (;;) {
        const MouseState mouse = mouse_poll();
        const uint32_t buttons = mouse.buttons;
        const int x = mouse.x, y = mouse.y;
        // A pointer at rest is left alone: no pixel written, no bank switched.
        if (!pointer_drawn || x != pointer_x || y != pointer_y) {
            if (pointer_drawn)
                pointer_restore();
            pointer_draw(x, y);
        }
        // No wait for the release: a held button zooms again after the next render.
        MouseClick click = mouse_click_of(buttons);
        if (click == MouseClick::left && key_shift_held()) {
            explore_dive(x, y);
            return;
        }
        if (click != MouseClick::none) {
            explore_click(click, x, y);
            return;
        }
        if (int wheel = mouse_wheel_of(buttons)) {
            explore_wheel(wheel, x, y);
            return;
        }
        int presses = 1;
        uint16_t key = key_take(&presses);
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
