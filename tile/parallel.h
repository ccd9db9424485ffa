#pragma once
// tileview's renderer on every processor, with the serial render's result
// (the walk itself is tile/tile_tree.h's).
#include <cstdint>

// Allocates the tables of tiles to finish for the current screen; once at
// start-up. Without them, or on a banked frame or one processor, renders are serial.
void tile_parallel_setup();

// Figures of the last parallel render, for the benchmark and the tests.
struct TileParallelFigures {
    uint64_t finished; // pieces (tiles, or bands of tall ones) finished at once
    uint64_t redone;   // of those, finished again with the real hint
};
extern TileParallelFigures tile_parallel_figures;
