#pragma once
// How an escape count picks its palette entry. Today's entry is the count's
// low byte; with a density (counts divided by 2^density first) or an offset
// (the escapes' entries rotated) the escapes take entries 1 to 255 only, so
// that none is drawn with the inside's entry 0 however high the counts go.
// The renderers paint through here and compare whole counts, never entries.
#include <cstdint>
#include <cstring>

#include "display/screen.h"

struct Shade {
    int density = 0; // the count is divided by 2^density before it picks an entry
    int offset = 0;  // entries the escapes move on by, 0 .. shade_entries - 1
    // One byte a pixel (at row_offset + x), 1 where the count is not 0: what
    // reads the picture's counts (the automatic limit) reads this, never the
    // entries. nullptr: nothing kept.
    uint8_t* escaped = nullptr;
};
extern Shade shade;

// The escapes' entries, 1 to 255, and the largest density.
constexpr int shade_entries = 255;
constexpr int shade_max_density = 16;

inline bool shade_in_use() { return (shade.density | shade.offset) != 0; }

inline uint8_t shade_of(int count)
{
    if (!shade_in_use())
        return uint8_t(count);
    if (count == 0)
        return 0;
    // Counts 1 .. 255 at density 0 keep their entries, moved on by the offset.
    const unsigned band = unsigned(count) >> shade.density;
    return uint8_t(1 + (band + unsigned(shade.offset) + shade_entries - 1) % shade_entries);
}

inline void shade_plot(int x, int y, int count)
{
    screen_plot(x, y, shade_of(count));
    if (shade.escaped)
        shade.escaped[screen.row_offset[y] + x] = count != 0;
}

// Pixels x0 to x1 of row y, both inclusive, of one count.
inline void shade_fill_span(int y, int x0, int x1, int count)
{
    screen_fill_span(y, x0, x1, shade_of(count));
    if (shade.escaped)
        std::memset(shade.escaped + screen.row_offset[y] + x0, count != 0, size_t(x1 - x0 + 1));
}

// The plane of escapes for the screen open now (every pixel not escaped),
// kept until the next call; none when off, or for a screen larger than
// every mode.
void shade_keep_escapes(bool on);
// Every pixel not escaped, as the cleared screen is.
void shade_clear_escapes();
