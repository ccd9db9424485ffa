// Pixel-by-pixel finishing of a tile: every pixel's orbit continues from the
// point the samples predict for it. Rows are scanned four columns at a time;
// where two sample columns agree, the pixels between them are not iterated.
#include "display/screen.h"
#include "kernel/kernel.h"
#include "tile/finish_ahead.h"
#include "tile/tile_internal.h"

bool tile_interleave = true;

namespace {

// Counts straight from the kernel, one call after the other: the reference.
struct SerialCounts {
    static constexpr bool ahead = false;
    FinishRow r;
    int count(int, double x) { return finish_call(r, x); }
    int tail_count(int, double x) { return finish_call(r, x); }
    void plot(int column, int row, int count) { screen_plot(column, row, uint8_t(count)); }
    void fill(int row, int first, int last, int count)
    {
        screen_fill_span(row, first, last, uint8_t(count));
    }
};

inline void close_run(auto& counts, int row, int run_start, int last, int run)
{
    if (run_start < last)
        counts.fill(row, run_start, last, run);
    else
        counts.plot(run_start, row, run);
}

} // namespace

// One row in the order of the kernel calls that decide it. When counts are
// worked out ahead, a count not known yet (finish_unknown) ends the walk it
// would have decided.
template <class Counts>
void finish_row(Counts& counts, const Tile& t, int row, double dx, double dx4)
{
    int run = counts.count(t.px0, t.x0);
    int run_start = t.px0;
    double x = t.x0 + dx4;
    for (int k = t.px0 + 4; k < t.px1; k += 4, x += dx4) {
        int ck = counts.count(k, x);
        if (ck == run)
            continue;
        // The run ended between k - 4 and k: walk back to where it did.
        int i = k - 1;
        double xi = x - dx;
        for (; i > k - 4; i--, xi -= dx) {
            int ci = counts.count(i, xi);
            if (ci == run || (Counts::ahead && ci == finish_unknown))
                break;
            counts.plot(i, row, ci);
        }
        close_run(counts, row, run_start, i, run);
        run_start = k;
        run = ck;
    }
    // Ahead, a tail asked for before the run's count is known may not be needed.
    if (Counts::ahead && run == finish_unknown)
        return;
    // The tail, from the last column leftwards, bounded only by the run's start.
    int i = t.px1 - 1;
    double xi = t.x1 - dx;
    for (; run_start < i; i--, xi -= dx) {
        int ci = counts.tail_count(i, xi);
        if (ci == run || (Counts::ahead && ci == finish_unknown))
            break;
        counts.plot(i, row, ci);
    }
    close_run(counts, row, run_start, i, run);
}

template void finish_row<AheadCounts>(AheadCounts&, const Tile&, int, double, double);

void tile_finish(Tile t)
{
    tile_counters.finished++;
    // A tile without columns has nothing to write; its first column is its neighbour's.
    if (t.px1 <= t.px0)
        return;
    tile_finish_rows(t, t.py0, t.py1);
}

void tile_finish_rows(const Tile& t, int first, int end)
{
    const TileFit fit = tile_fit(t);
    const double dx = (t.x1 - t.x0) / double(t.px1 - t.px0);
    const double dy = (t.y1 - t.y0) / double(t.py1 - t.py0);
    const double dx4 = 4.0 * dx;
    double y = t.y0;
    // The same sums as the whole tile's scan, so each row's y is its own.
    for (int row = t.py0; row < first; row++)
        y += dy;
    if (tile_interleave && finish_ahead(t, fit, first, end, y, dx, dy, dx4))
        return;
    for (int row = first; row < end; row++, y += dy) {
        SerialCounts counts{{&fit, tile_fit_im_row(fit, y), y, t.n}};
        finish_row(counts, t, row, dx, dx4);
    }
}
