// Pixel-by-pixel finishing of a tile: every pixel's orbit continues from the
// point the samples predict for it. Rows are scanned four columns at a time;
// where two sample columns agree, the pixels between them are not iterated.
#include "display/screen.h"
#include "kernel/kernel.h"
#include "tile/tile_internal.h"

namespace {

// One row of a tile being finished: its y and the quadratic of im across it.
struct FinishRow {
    const TileFit* fit;
    TileQuad im;
    double y;
    int n;
};

inline int count_at(const FinishRow& r, double x)
{
    double re = tile_fit_re(*r.fit, x, r.y);
    double im = tile_quad_at(r.im, x);
    return iterate_point(x, r.y, re, im, r.n);
}

inline void close_run(int row, int run_start, int last, int run)
{
    if (run_start < last)
        screen_fill_span(row, run_start, last, uint8_t(run));
    else
        screen_plot(run_start, row, uint8_t(run));
}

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
    const double dy = (t.y1 - t.y0) / double(t.py1 - t.py0);
    const double dx4 = 4.0 * dx;

    double y = t.y0;
    // The same sums as the whole tile's scan, so each row's y is its own.
    for (int row = t.py0; row < first; row++)
        y += dy;
    for (int row = first; row < end; row++, y += dy) {
        const FinishRow r{&fit, tile_fit_im_row(fit, y), y, t.n};
        int run = count_at(r, t.x0);
        int run_start = t.px0;
        double x = t.x0 + dx4;
        for (int k = t.px0 + 4; k < t.px1; k += 4, x += dx4) {
            int ck = count_at(r, x);
            if (ck == run)
                continue;
            // The run ended between k - 4 and k: walk back to where it did.
            int i = k - 1;
            double xi = x - dx;
            for (; i > k - 4; i--, xi -= dx) {
                int ci = count_at(r, xi);
                if (ci == run)
                    break;
                screen_plot(i, row, uint8_t(ci));
            }
            close_run(row, run_start, i, run);
            run_start = k;
            run = ck;
        }
        // The tail, from the last column leftwards, bounded only by the run's start.
        int i = t.px1 - 1;
        double xi = t.x1 - dx;
        for (; run_start < i; i--, xi -= dx) {
            int ci = count_at(r, xi);
            if (ci == run)
                break;
            screen_plot(i, row, uint8_t(ci));
        }
        close_run(row, run_start, i, run);
    }
}
