#pragma once
// Colours changed in the window: the shipped colour maps one after another
// and back to the start's palette, each loaded through the DAC as -c loads
// one, and colour cycling, the palette rotated through the DAC at a steady
// rate while the program waits for the mouse. Neither touches a count or a
// pixel: a frame shows the palette of the moment it is captured.
#include <cstdint>

// Entries 1 to 255 move on by one at every BIOS timer tick (about 18.2 a
// second); entry 0, the inside, stays.
constexpr int colours_cycled_entries = 255;

// The colours key and the cycle key: true when `key` is one of them.
bool colours_key(uint16_t key);
// In the wait for the mouse: moves the cycle on to the timer's tick now.
void colours_tick();
// The same at a given tick count, for the tests.
void colours_tick_at(uint32_t ticks);
// The maps the colours key steps through, in order.
int colours_map_count();
const char* colours_map(int k);
// The map whose colours are shown (its path), or nullptr for the start's
// palette: P's line and viewof's carry it.
const char* colours_map_shown();
// The colours key as viewof follows it: the map moves on as the key moves
// it, the palette untouched.
void colours_follow_key();
// The file that -c NAME loads: NAME itself when it names a path or a file
// here, else the shipped map NAME or NAME.map when there is one, else NAME
// (whose failure the loader then reports as given).
const char* colours_file_for(const char* name);
