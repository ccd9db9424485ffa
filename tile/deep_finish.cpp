// The deep kernel's side of the finishing: every count from its own call in
// scan order (the default), or worked out ahead by the shared batch
// (tile/finish_batch.h) over deep_iterate_points. A deep count does not
// depend on the hint, only the work does, and the batch keeps the work the
// scan in order's too.
#include "tile/deep_finish.h"

#include <cstdlib>

#include "deep/deep_kernel.h"
#include "display/screen.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "kernel/paths.h"
#include "platform/vpc.h"
#include "tile/finish_batch.h"
#include "tile/finish_row.h"
#include "tile/tile_internal.h"

thread_local constinit uint64_t deep_finish_taken = 0;

namespace {

using R = long double;

// The call for one pixel of a row, the same for both paths.
struct DeepRow {
    const DeepTile* t;
    const Fit<R>* fit;
    Quad<R> im; // across the row at y
    R y, dx;
    DeepJob job(int column, uint8_t hint) const
    {
        // Each x from its own column: x0 + dx times the column's offset.
        const R x = t->x0 + dx * R(column - t->px0);
        return {x * deep_tile_unit,
                y * deep_tile_unit,
                tile_fit_re(*fit, x, y),
                tile_quad_at(im, x),
                t->n,
                hint,
                KernelEnd::limit,
                0,
                0};
    }
};

int call(const DeepJob& j) { return deep_iterate_point(j.cr, j.ci, j.zr, j.zi, j.start); }

DeepRow row_at(const DeepTile& t, const Fit<R>& fit, R dx, R dy, int row)
{
    const R y = t.y0 + dy * R(row - t.py0);
    return {&t, &fit, tile_fit_im_row(fit, y), y, dx};
}

// The reference: every count from its own call, in scan order.
struct InOrder {
    static constexpr bool ahead = false;
    DeepRow r;
    int count(int column, R) { return call(r.job(column, 0)); }
    int tail_count(int column, R x) { return count(column, x); }
    void plot(int column, int row, int count) { shade_plot(column, row, count); }
    void fill(int row, int first, int last, int count) { shade_fill_span(row, first, last, count); }
};

// The deep kernel for the shared batch: a pixel's x from its own column, so
// every path that reaches a column asks the same call.
struct DeepKernel {
    using Scan = FinishScanOf<DeepTile, R>;
    using Real = R;
    using Job = DeepJob;
    using Row = DeepRow;
    static Row row(const Scan& s, int row, R) { return row_at(*s.tile, *s.fit, s.dx, s.dy, row); }
    static Job job(const Row& r, int column, R, uint8_t hint) { return r.job(column, hint); }
    static int call(const Row& r, int column, R) { return ::call(r.job(column, 0)); }
    static bool same_place(const Job&, R) { return true; }
    static void iterate(Job* jobs, int count) { deep_iterate_points(jobs, count); }
    static void accept(const Job& j)
    {
        deep_accept(j);
        deep_finish_taken++;
    }
    static void discard(const Job&) {}
};

using Batch = FinishBatch<DeepKernel>;

} // namespace

void deep_finish_setup()
{
    // Nothing for a path that does not run.
    if (!render_paths.deep_batched)
        return;
    // A row's cells are two per column; a cell may be asked twice.
    const int cells = deep_finish_band_rows * 2 * screen.width;
    Batch::setup(cells, 2 * cells);
}

void deep_finish_rows(const DeepTile& t, int first, int end)
{
    const Fit<R> fit = tile_fit_of(t);
    const R dx = (t.x1 - t.x0) / R(t.px1 - t.px0);
    const R dy = (t.y1 - t.y0) / R(t.py1 - t.py0);
    const FinishScanOf<DeepTile, R> s{&t, &fit, dx, dy, 4 * dx};
    if (render_paths.deep_batched && Batch::finish(s, {first, end, 0}))
        return;
    for (int row = first; row < end; row++) {
        InOrder counts{row_at(t, fit, dx, dy, row)};
        finish_row(counts, s, row);
    }
}
