#pragma once
// The tracer's state, shared by the render driver and the boundary walk and
// open to the tests and the benchmark.
#include <cstdint>

// Per-pixel counts of one render. A negative cell is unset; the reset writes -1.
struct CountBuffer {
    int32_t width = 0;
    int32_t height = 0;
    int32_t** rows = nullptr; // `height` separately allocated rows of `width` cells
};

extern CountBuffer count_buffer;

// The rows a walk may enter: band_top inclusive, band_bottom exclusive.
extern int32_t band_top;
extern int32_t band_bottom;
// Where the render cuts the picture at the real axis; the row itself is in the lower band.
extern int32_t axis_row;

// Gives the count buffer back. The program never does; tests that open
// screen after screen do.
void trace_release();

// Walks the boundary of the region of (x, y), whose cell is unset, and fills
// its inside. (cr, ci) is the point the scan assigns to that pixel.
void trace_region(int32_t x, int32_t y, double cr, double ci);
// The same past doubles: (dr, di) and the steps are differences from the deep
// view's reference point, in 80 bits.
void trace_region_deep(int32_t x, int32_t y, long double dr, long double di, long double step_r,
                       long double step_i);
