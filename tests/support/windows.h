#pragma once
// The four windows the tile renderer's tests and benchmark render: the
// program's default, the whole set, a boundary view and a view mostly inside,
// so that inside regions and the kernel's hint change from tile to tile.
#include "programs/tileview.h"

struct TestWindow {
    const char* name;
    double minr, maxr, mini, maxi;
    int max_iter;
};

inline const TestWindow test_windows[4] = {
    {"default", tileview_program.default_bounds[0], tileview_program.default_bounds[1],
     tileview_program.default_bounds[2], tileview_program.default_bounds[3],
     tileview_program.default_max_iter},
    {"whole set", -2.5, 1.0, -1.3125, 1.3125, 10000},
    {"seahorse valley", -0.7485, -0.7385, 0.1055, 0.1130, 10000},
    {"mostly inside", -0.6, 0.2, -0.3, 0.3, 10000},
};
