#pragma once
// The finishing scan of one row, in the order of the kernel calls that decide
// it, for the reference scan (tile/finish.cpp), the scan ahead
// (tile/finish_ahead.cpp) and the deep view (tile/deep_finish.cpp): rows are
// scanned four columns at a time; where two sample columns agree, the pixels
// between them are not iterated.
#include <climits>

#include "kernel/kernel.h"
#include "tile/tile_internal.h"

// One tile's finishing: its fit and its steps, worked out once. T is Tile
// or the deep view's DeepTile, R its number type.
template <class T, class R>
struct FinishScanOf {
    const T* tile;
    const Fit<R>* fit;
    R dx, dy, dx4;
};
using FinishScan = FinishScanOf<Tile, double>;

// One row of a tile being finished: its y and the quadratic of im across it.
struct FinishRow {
    const TileFit* fit;
    TileQuad im;
    double y;
    int n;
};

inline FinishRow finish_row_at(const FinishScan& s, double y)
{
    return {s.fit, tile_fit_im_row(*s.fit, y), y, s.tile->n};
}

// The kernel call for the pixel at x of the row.
inline KernelJob finish_job(const FinishRow& r, double x, uint8_t hint)
{
    return {x, r.y, tile_fit_re(*r.fit, x, r.y), tile_quad_at(r.im, x), r.n, hint, KernelEnd::limit,
            0, 0};
}

inline int finish_call(const FinishRow& r, double x)
{
    KernelJob j = finish_job(r, x, 0);
    return iterate_point(j.cr, j.ci, j.zr, j.zi, j.start);
}

// A count the scan ahead does not know yet; no call returns it.
constexpr int finish_unknown = INT_MIN;

inline void finish_close_run(auto& counts, int row, int run_start, int last, int run)
{
    if (run_start < last)
        counts.fill(row, run_start, last, run);
    else
        counts.plot(run_start, row, run);
}

// The scan of one row through `counts`: count(column, x), tail_count for the
// tail's pixels (whose x comes from x1, not from the sample columns), plot
// and fill. When counts are worked out ahead (Counts::ahead), a count not
// known yet ends the walk it would have decided.
template <class Counts, class Scan>
void finish_row(Counts& counts, const Scan& s, int row)
{
    const auto& t = *s.tile;
    int run = counts.count(t.px0, t.x0);
    int run_start = t.px0;
    auto x = t.x0 + s.dx4;
    for (int k = t.px0 + 4; k < t.px1; k += 4, x += s.dx4) {
        int ck = counts.count(k, x);
        if (ck == run)
            continue;
        // The run ended between k - 4 and k: walk back to where it did.
        int i = k - 1;
        auto xi = x - s.dx;
        for (; i > k - 4; i--, xi -= s.dx) {
            int ci = counts.count(i, xi);
            if (ci == run || (Counts::ahead && ci == finish_unknown))
                break;
            counts.plot(i, row, ci);
        }
        finish_close_run(counts, row, run_start, i, run);
        run_start = k;
        run = ck;
    }
    // Ahead, a tail asked for before the run's count is known may not be needed.
    if (Counts::ahead && run == finish_unknown)
        return;
    // The tail, from the last column leftwards, bounded only by the run's start.
    int i = t.px1 - 1;
    auto xi = t.x1 - s.dx;
    for (; run_start < i; i--, xi -= s.dx) {
        int ci = counts.tail_count(i, xi);
        if (ci == run || (Counts::ahead && ci == finish_unknown))
            break;
        counts.plot(i, row, ci);
    }
    finish_close_run(counts, row, run_start, i, run);
}
