#pragma once
// tileview's renderer: tiles of nine sample orbits iterated in lockstep.

// Draws the whole View on the cleared screen; every pixel written once.
void tile_render();
