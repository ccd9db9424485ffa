#pragma once
// traceview's deep view on the lanes in doubles (deep/wide.h): a pixel's
// point is its cell's, minr + x step_r and neg_maxi + y step_i, so its count
// depends on the cell alone, and the walk asks for counts in batches. A
// count the walk lacks is computed with the unset cells beside it in its
// band, those capped, and every count that ends is kept for the cell.
#include <cstdint>

struct TraceWide {
    bool on = false;           // this render's deep view runs on the lanes
    double* col = nullptr;     // per column: minr + x step_r, the offset from the reference
    double* row = nullptr;     // per row: neg_maxi + y step_i
    int32_t** cells = nullptr; // per cell: its count once computed, else -1
    int64_t unit = 0;          // col and row are in units of 2^unit (rescaled lanes)
};
extern TraceWide trace_wide;

// Allocates the tables for the count buffer's size; false when it could not.
bool trace_wide_setup();
void trace_wide_release();
// At the start of a deep render: whether it runs on the lanes, and the tables.
void trace_wide_begin();

// The count of cell (x, y) of a walk on `rows` within columns left ..
// right - 1 and rows top .. bottom - 1.
int32_t trace_wide_count(int32_t x, int32_t y, int32_t* const* rows, int32_t left, int32_t right,
                         int32_t top, int32_t bottom);
