#pragma once
// The finishing scan with its counts worked out ahead, two orbits at a time:
// dry runs of the scan gather the kernel calls it will make, the kernel runs
// them in batches, and the scan in order takes each result that is what its
// own call would give, calling the kernel for the others.
#include <climits>

#include "kernel/kernel.h"
#include "tile/tile_internal.h"

// One row of a tile being finished: its y and the quadratic of im across it.
struct FinishRow {
    const TileFit* fit;
    TileQuad im;
    double y;
    int n;
};

// The kernel call for the pixel at x of the row.
inline KernelJob finish_job(const FinishRow& r, double x, uint8_t hint)
{
    return {x, r.y, tile_fit_re(*r.fit, x, r.y), tile_quad_at(r.im, x), r.n, hint,
            KernelEnd::limit, 0, 0};
}

inline int finish_call(const FinishRow& r, double x)
{
    KernelJob j = finish_job(r, x, 0);
    return iterate_point(j.cr, j.ci, j.zr, j.zi, j.start);
}

// A count the dry run does not know yet; no call returns it.
constexpr int finish_unknown = INT_MIN;

// The scan of one row through `counts`: count(column, x), tail_count for the
// tail's pixels (whose x comes from x1, not from the sample columns), plot
// and fill.
template <class Counts>
void finish_row(Counts& counts, const Tile& t, int row, double dx, double dx4);

// Counts for the scan ahead: in a dry run, from the results so far (asking
// for the missing ones); in the scan in order, the results that hold.
struct AheadState;
struct AheadCounts {
    static constexpr bool ahead = true;
    AheadState* state;   // this processor's batch
    bool in_order;
    FinishRow r;
    int* cells;       // this row's job per column - px0, then the tail's by px1 - 1 - column
    int px0, px1;
    uint8_t hint;     // the hint the dry run expects, 2 when it cannot tell
    int count(int column, double x) { return count_in(cells[column - px0], x); }
    int tail_count(int column, double x) { return count_in(cells[px1 - px0 + px1 - 1 - column], x); }
    int count_in(int& cell, double x);
    void plot(int column, int row, int count);
    void fill(int row, int first, int last, int count);
};

// A batch state for each processor; more when the machine has more than before.
void finish_ahead_setup();
// Rows first <= row < end of the tile, the first at y; false, with nothing
// written, for a tile too wide for the batches, which the caller finishes in order.
bool finish_ahead(const Tile& t, const TileFit& fit, int first, int end, double y, double dx,
                  double dy, double dx4);
