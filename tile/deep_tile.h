#pragma once
// tileview's tiles in the deep view: coordinates are differences from the
// reference point and orbit values differences from the reference orbit at
// the tile's iteration number, both in 80 bits.
struct DeepOrbit {
    long double re, im;
};

// The Tile record's fields in the deep view's numbers; samples in its order.
struct DeepTile {
    long double x0, x1, y0, y1;
    int px0, px1, py0, py1;
    DeepOrbit z[9];
    int n; // iteration number of the samples, and their reference index
};

// The four children of a split, as tile_children builds them.
void deep_tile_children(const DeepTile& parent, DeepTile child[4]);
