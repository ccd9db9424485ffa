// The fit of a tile held by doubles, for the finishing, the prediction and
// the tests: a file below the others, which calls none of them.
#include "tile/tile_internal.h"

void tile_orbit_positions(const Tile& t, double cx[tile_orbit_count], double cy[tile_orbit_count])
{
    tile_positions(t, cx, cy);
}

TileFit tile_fit(const Tile& t) { return tile_fit_of(t); }

TileOrbit tile_interpolate(const Tile& t, double x, double y)
{
    TileFit f = tile_fit(t);
    return {tile_fit_re(f, x, y), tile_fit_im(f, x, y)};
}
