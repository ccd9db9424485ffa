#include "tile/tile.h"

// Placeholder until the tile renderer lands: the cleared frame stays as it is.
void tile_render() {}
