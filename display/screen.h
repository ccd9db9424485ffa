#pragma once
// The screen as the programs draw on it: the pixel writes watch nothing.
#include "display/screen_base.h"

struct ScreenUnwatched {
    static void write(int, int) {}
};

inline void screen_plot(int x, int y, uint8_t colour)
{
    screen_plot_watched<ScreenUnwatched>(x, y, colour);
}

// Pixels x0 to x1 of row y, both inclusive.
inline void screen_fill_span(int y, int x0, int x1, uint8_t colour)
{
    screen_fill_span_watched<ScreenUnwatched>(y, x0, x1, colour);
}
