#pragma once
// tileview's tiles in the deep view: coordinates are differences from the
// reference point and orbit values differences from the reference orbit at
// the tile's iteration number, both in 80 bits. The coordinates are held in
// units of deep_tile_unit, so that a tile's span stays far above 2^-8192: the
// interpolation's second difference grows as the inverse square of the span
// and would leave the 80-bit range.
#include <cstdint>

#include "kernel/kernel.h"

// The same type as the reference orbit's points (DeepPoint).
using DeepOrbit = OrbitPoint<long double>;

// The Tile record's fields in the deep view's numbers; samples in its order.
struct DeepTile {
    long double x0, x1, y0, y1;
    int px0, px1, py0, py1;
    DeepOrbit z[9];
    int n; // iteration number of the samples, and their reference index
    // The samples are in units of 2^e past the 80-bit range (0: plain values).
    int64_t e = 0;
};

// The plane's length of one unit of a deep tile's coordinates: a power of
// two, 1 unless the window is narrower than 2^deep_tile_span_exponent.
extern long double deep_tile_unit;
constexpr int deep_tile_span_exponent = -4000;

// Allocates the table of pieces to finish for the current screen; once at
// start-up. Without it, or on a banked frame, deep renders are serial.
void deep_tile_setup();

// The four children of a split, as tile_children builds them.
void deep_tile_children(const DeepTile& parent, DeepTile child[4]);
