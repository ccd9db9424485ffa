#pragma once
// tileview's record: its options, defaults, start-up step and renderer, which
// the tests, the benchmarks and the fuzzer read too.
#include "shell/program.h"
#include "tile/tile.h"

inline const Program tileview_program = {
    "tileview",   "vi:c:m:t:d:o:",
    10000,        {-0.1049775673947832, -0.104977567381304, 0.9270413637758836, 0.9270413637859878},
    &tolerance,   0.1,
    tile_setup,   tile_render,
    tile_prepare,
};
