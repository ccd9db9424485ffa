#pragma once
// The finishing of a deep tile's rows: the scan of tile/finish_row.h with
// the deep kernel's counts, in scan order (the reference) or worked out ahead
// in batches handed to deep_iterate_points.
#include <cstdint>

#include "tile/deep_tile.h"

// Tiles are finished in bands this high; a batch holds a band's rows.
constexpr int deep_finish_band_rows = 2;

// Calls this processor took from a batch, for the tests.
extern thread_local constinit uint64_t deep_finish_taken;

// Batch state for each processor, for the current screen's width; at set-up,
// and only while render_paths.deep_batched is on (turn it on, then set up).
void deep_finish_setup();
// Rows first <= row < end of the tile, entered with the kernel's hint.
void deep_finish_rows(const DeepTile& t, int first, int end);
