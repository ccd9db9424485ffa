#pragma once
// The programs' own mouse pointer and the input between renders.
#include <cstdint>

// Draws the pointer, polls the mouse and the keyboard until a button is down
// or one of the explorer's keys waits, and acts on it (shell/explore.h): left
// zooms in, right zooms out (left wins when both are down).
void input_interact();

// The arrow, 16 rows of 12 palette indices with its tip at row 0, column 1;
// 0 is transparent. Its rectangle's top-left pixel is the mouse position.
extern const uint8_t pointer_sprite[16][12];
// The frame's pixels under the pointer at its last drawn place.
extern uint8_t pointer_save[16][12];
extern bool pointer_drawn;
extern int pointer_x, pointer_y;
