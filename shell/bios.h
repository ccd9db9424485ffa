#pragma once
// The shell's calls of the BIOS and the drivers: the mouse (INT 33h), the
// keyboard (INT 16h), the timer (INT 1Ah) and the window's title (INT 2Fh).
// Nothing else in the shell builds a register set.
#include <cstdint>

struct MouseState {
    uint32_t buttons; // as mouse_click_of and mouse_wheel_of read them
    int x, y;
};
// AX = 0003h: the buttons and the position.
MouseState mouse_poll();
// AX = 0000h: the driver reset.
void mouse_reset();
// AX = 0007h and 0008h: the position kept within width x height.
void mouse_set_range(int width, int height);

// AH = 01h, then 00h: the waiting key, taken, or 0 when none waits. Back and
// Forward come with the presses of the same key typed straight after, taken
// at once (AH = F0h) so that they make one step of N.
uint16_t key_take(int* presses);
// AH = 02h: Shift, as it was when the reported button went down.
bool key_shift_held();

// INT 1Ah AH = 00h: the timer's ticks.
uint32_t timer_ticks();

// INT 2Fh AX = 168Eh: the window's title, cut at vpc_title_limit characters.
void title_set(const char* text);
