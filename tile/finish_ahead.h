#pragma once
// The finishing scan with its counts worked out ahead, two orbits at a time:
// dry runs of the scan gather the kernel calls it will make, the kernel runs
// them in batches, and the scan in order takes each result that is what its
// own call would give, calling the kernel for the others.
#include "tile/finish_row.h"

// Rows first <= row < end of the tile being finished, the first at y.
struct FinishRange {
    int first, end;
    double y;
};

// A batch state for each processor; more when the machine has more than before.
void finish_ahead_setup();
// The rows of the scan's tile; false, with nothing written, for a tile too
// wide for the batches, which the caller finishes in order.
bool finish_ahead(const FinishScan& scan, const FinishRange& rows);
