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

// Every count from its own call in scan order, or ahead in batches; `best`
// batches on the lanes and scans in order on the 80-bit kernel, whose two
// lanes gain less than the dry runs cost. The pixels, the calls and
// iterations counted and the hint left are the same.
enum class DeepFinishing : uint8_t { best, in_order, batched };
extern DeepFinishing deep_finishing;

// Calls this processor took from a batch, for the tests.
extern thread_local constinit uint64_t deep_finish_taken;

// Batch state for each processor, for the current screen's width; at set-up.
void deep_finish_setup();
// At the start of a deep render: whether its counts come from the lanes in
// doubles (deep/wide.h) or from the 80-bit kernel.
void deep_finish_begin();
// Whether this render's counts come from the lanes.
bool deep_finish_on_lanes();
// The rows of this render's bands.
int deep_finish_band();
// Rows first <= row < end of the tile, entered with the kernel's hint.
void deep_finish_rows(const DeepTile& t, int first, int end);
