#pragma once
// The finishing of a deep tile's rows: the scan of tile/finish_row.h with
// the deep kernel's counts, in scan order (the reference) or worked out ahead
// in batches handed to the lanes in doubles (deep/wide.h) or to
// deep_iterate_points.
#include <cstdint>

#include "tile/deep_tile.h"
#include "tile/tile_internal.h"

// Tiles are finished in bands this high; a batch holds a band's rows. On
// the lanes in doubles, bands are a leaf high: the lanes want many jobs.
constexpr int deep_finish_band_rows = 2;
constexpr int deep_finish_wide_rows = tile_leaf_rows;

// Calls this processor took from a batch, for the tests.
extern thread_local constinit uint64_t deep_finish_taken;

// After the deep frame's derivation, before its render: the batch state
// of each processor for the path this frame takes, if it batches, for the
// current screen's width (kept from frame to frame; none for a path that
// does not run). Without it the finishing is in order, alike in every way.
void deep_finish_prepare();
// At the start of a deep render: whether its counts come from the lanes in
// doubles (deep/wide.h) or from the 80-bit kernel.
void deep_finish_begin();
// Whether this render's counts come from the lanes.
bool deep_finish_on_lanes();
// The rows of this render's bands.
int deep_finish_band();
// Rows first <= row < end of the tile, entered with the kernel's hint; in
// order or in batches as render_paths.deep_finishing says (kernel/paths.h):
// the pixels, the calls and iterations counted and the hint left are the same.
void deep_finish_rows(const DeepTile& t, int first, int end);
