// tileview's own settings and its start-up step.
#include "display/screen.h"
#include "tile/deep_finish.h"
#include "tile/deep_tile.h"
#include "tile/parallel.h"
#include "tile/tile.h"
#include "view/deep_view.h"

double tolerance = 0.1;
double tolerance_by_width = 0;

// The tile test compares against a tolerance per pixel of screen width.
void tile_setup()
{
    tolerance_by_width = tolerance / screen.width;
    tile_parallel_setup();
    deep_tile_setup();
}

void tile_prepare()
{
    if (view_deep)
        deep_finish_prepare();
}
