// Pixel-by-pixel finishing of a tile: every pixel's orbit continues from the
// point the samples predict for it.
#include "display/shade.h"
#include "kernel/kernel.h"
#include "kernel/paths.h"
#include "tile/finish_ahead.h"
#include "tile/finish_row.h"
#include "tile/tile_internal.h"

namespace {

// Counts straight from the kernel, one call after the other: the reference.
struct SerialCounts {
    static constexpr bool ahead = false;
    FinishRow r;
    int count(int, double x) { return finish_call(r, x); }
    int tail_count(int, double x) { return finish_call(r, x); }
    void plot(int column, int row, int count) { shade_plot(column, row, count); }
    void fill(int row, int first, int last, int count) { shade_fill_span(row, first, last, count); }
};

} // namespace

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
    const FinishScan scan{&t, &fit, dx, (t.y1 - t.y0) / double(t.py1 - t.py0), 4.0 * dx};
    double y = t.y0;
    // The same sums as the whole tile's scan, so each row's y is its own.
    for (int row = t.py0; row < first; row++)
        y += scan.dy;
    if (render_paths.interleave && finish_ahead(scan, first, end, y))
        return;
    for (int row = first; row < end; row++, y += scan.dy) {
        SerialCounts counts{finish_row_at(scan, y)};
        finish_row(counts, scan, row);
    }
}
