#pragma once
// What a click or a key does: the zoom, Back, Forward, Home and the
// iteration limit. The render cycle's input_interact and viewof's replay both
// act through these, so that a replay follows the session exactly.
#include <cstdint>

#include "platform/vpc.h"

// The limit's floor for the - key.
constexpr int explore_min_limit = 8;

// The current View becomes the history's home and only entry.
void explore_start();
// A click at screen pixel (x, y), with the steps of the last render: left
// zooms in, right out; the new View goes into the history.
void explore_click(MouseClick click, int x, int y);
// Why the last click's zoom left the window as it was, or nullptr: the
// title says it until the next click or key.
const char* explore_refusal();
// zoom_in at (x, y) with its refusal kept for the title: every zoom in of
// a click, a dive or the wheel goes through here.
const char* explore_zoom_in(int x, int y);
// Backspace, Shift+Backspace, Home, +, -, the arrows (the window moved by
// a quarter of the screen, one step in the history) and the colours'
// density and offset: true when the key is one of these (each asks for one render, even
// when nothing changed), false for any other key.
bool explore_key(uint16_t key);

// A key typed `presses` times in a row, each press acted on in turn (Back
// and Forward come so, as one step of N).
bool explore_key_presses(uint16_t key, int presses);
// A click with Shift: four zooms in at once, the first at (x, y), so the
// window is 16 times narrower and centred there; one step in the history.
void explore_dive(int x, int y);
// A notch of the wheel at (x, y), -1 up, +1 down: a zoom in (out) by two
// that keeps the point under the pointer within a pixel of where it is.
void explore_wheel(int way, int x, int y);

// + doubles the limit and - halves it, but never below explore_min_limit (a
// limit already below it stays); neither overflows.
int explore_more_iterations(int limit);
int explore_fewer_iterations(int limit);

// The density key divides the counts by twice as much, after
// shade_max_density back to 1; the offset key moves the escapes' entries on
// by explore_offset_step, 17 presses round the 255 entries.
constexpr int explore_offset_step = 15;
int explore_next_density(int density);
int explore_next_offset(int offset);
