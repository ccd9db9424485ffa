#pragma once
// Stands in for display/screen.h in the tests that watch every pixel write:
// their include path puts this folder first, for all the sources they build.
#include "display/screen_base.h"

// Defined by each such test: (byte offset in the frame, number of bytes).
void screen_write_probe(int offset, int count);

struct ScreenWatchedByTest {
    static void write(int offset, int count) { screen_write_probe(offset, count); }
};

inline void screen_plot(int x, int y, uint8_t colour)
{
    screen_plot_watched<ScreenWatchedByTest>(x, y, colour);
}

inline void screen_fill_span(int y, int x0, int x1, uint8_t colour)
{
    screen_fill_span_watched<ScreenWatchedByTest>(y, x0, x1, colour);
}
