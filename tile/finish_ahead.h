#pragma once
// The finishing scan of a tile held by doubles with its counts worked out
// ahead, two orbits at a time: the shared batch (tile/finish_batch.h) over
// the kernel's lanes.
#include "tile/finish_row.h"

// A batch state for each processor; more when the machine has more than before.
void finish_ahead_setup();
// Rows first <= row < end of the scan's tile, the first at y; false, with
// nothing written, for a tile too wide for the batches, which the caller
// finishes in order.
bool finish_ahead(const FinishScan& scan, int first, int end, double y);
