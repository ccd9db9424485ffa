#pragma once
// tileview's renderer: tiles of nine sample orbits iterated in lockstep.

// tileview's -t, and that over the screen's width, which the tile test reads.
extern double tolerance;
extern double tolerance_by_width;

// The start-up step after the screen is open: derives tolerance_by_width.
void tile_setup();
// After each render's derivation of the frame, before the render: what the
// frame's path needs that start-up did not allocate (the deep finishing's
// batches); it allocates only when that need grows.
void tile_prepare();
// Draws the whole View on the cleared screen; every pixel written once.
void tile_render();
// The same for the deep view (tile_render calls it), each pixel iterated in
// differences from the reference orbit.
void tile_render_deep();
