// tileview's deep finishing: the scan in order, or the shared batch of
// tile/finish_batch.h over the deep kernels. The dry runs gather the counts
// a band lacks as jobs; on the 80-bit kernel a job is asked with the hint
// its call will enter with once the dry run knows it, so every call taken is
// the in-order call's, its work included. Where the lanes in doubles serve
// (deep/wide.h), a count depends on its job alone, not on the hint: every
// job asked holds, and bands are as tall as a leaf, so that the lanes stay
// full.
#include "tile/deep_finish.h"

#include "deep/deep_kernel.h"
#include "deep/wide.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "kernel/kernel_core.h"
#include "kernel/paths.h"
#include "platform/vpc.h"
#include "tile/finish_batch.h"
#include "tile/finish_row.h"
#include "tile/tile_internal.h"
#include "view/deep_view.h"

thread_local constinit uint64_t deep_finish_taken = 0;

namespace {

using R = long double;

// This render's counts come from the lanes in doubles.
bool wide = false;

// The lanes' work counted as a call's.
void count_wide(const DeepWideJob& w)
{
    KernelCounts c = kernel_counts();
    c.calls++;
    c.iterations += 8 * uint64_t(w.blocks);
    kernel_set_counts(c);
}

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

DeepWideJob wide_job(const DeepJob& j)
{
    return {double(j.zr),
            double(j.zi),
            double(j.cr),
            double(j.ci),
            j.start == 0 ? 1 : j.start,
            kernel_blocks(j.start),
            0,
            KernelEnd::limit};
}

// A tileview count from the lanes, for an orbit continued from `start`.
int wide_count(const DeepWideJob& w, int start)
{
    return w.end == KernelEnd::escaped ? kernel_escape_count(start, w.blocks, w.s) : 0;
}

int call(const DeepJob& j)
{
    if (!wide)
        return deep_iterate_point(j.cr, j.ci, j.zr, j.zi, j.start);
    DeepWideJob w = wide_job(j);
    deep_wide_run(&w, 1);
    count_wide(w);
    return wide_count(w, j.start);
}

using DeepScan = FinishScanOf<DeepTile, R>;

DeepRow row_at(const DeepScan& s, int row)
{
    const R y = s.tile->y0 + s.dy * R(row - s.tile->py0);
    return {s.tile, s.fit, tile_fit_im_row(*s.fit, y), y, s.dx};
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

// The deep kernels' side of the shared batch (tile/finish_batch.h). Each x
// comes from its own column, so a job is always its call's place.
struct DeepRows {
    using Scan = DeepScan;
    using Real = R;
    using Row = DeepRow;
    static Row row(const Scan& s, int row, R) { return row_at(s, row); }
    static int call(const Row& r, int column, R) { return ::call(r.job(column, kernel_hint())); }
    template <class Job>
    static bool same_place(const Job&, R)
    {
        return true;
    }
    template <class Job>
    static void discard(const Job&)
    {
    }
};

// The 80-bit kernel: a count does not depend on the hint, but the work does.
struct Deep80 : DeepRows {
    using Job = DeepJob;
    static constexpr bool hinted = true;
    static Job job(const Row& r, int column, R, uint8_t hint) { return r.job(column, hint); }
    static int count(const Row&, const Job& j) { return j.count; }
    static void iterate(Job* jobs, int count) { deep_iterate_points(jobs, count); }
    static void accept(const Job& j)
    {
        deep_accept(j);
        deep_finish_taken++;
    }
};

// The lanes in doubles: a count depends on its job alone, and the lanes
// leave the hint alone.
struct DeepLanes : DeepRows {
    using Job = DeepWideJob;
    static constexpr bool hinted = false;
    static Job job(const Row& r, int column, R, uint8_t) { return wide_job(r.job(column, 0)); }
    static int count(const Row& r, const Job& w) { return wide_count(w, r.t->n); }
    static void iterate(Job* jobs, int count) { deep_wide_run(jobs, count); }
    static void accept(const Job& w)
    {
        count_wide(w);
        deep_finish_taken++;
    }
};

// Whether this frame's counts come from the lanes in doubles.
bool lanes_serve()
{
    const DeepFrame& f = deep_frame;
    // A window doubles hold, drawn deep (the tests, the benchmarks), keeps
    // the 80-bit kernel, as in traceview: its full values want more digits.
    // Past the 80-bit range the frame's numbers are in units: the far kernel's.
    return render_paths.wide_lanes && deep_wide_ready() && !f.unit_exponent &&
           deep_wide_holds(f.step_r_ld, f.step_i_ld) &&
           !deep_view_held_by_doubles(deep_view, screen.width, screen.height);
}

bool batched(bool lanes)
{
    const DeepFinishing how = render_paths.deep_finishing;
    return how == DeepFinishing::batched || (how == DeepFinishing::best && lanes);
}

} // namespace

void deep_finish_prepare()
{
    const bool lanes = lanes_serve();
    if (!batched(lanes))
        return;
    // A row's cells are two per column; on 80 bits a cell may be asked
    // twice, once with each hint.
    const int cells = deep_finish_band_rows * 2 * screen.width;
    const int wide_cells = deep_finish_wide_rows * 2 * screen.width;
    if (lanes)
        FinishBatch<DeepLanes>::setup(wide_cells, wide_cells);
    else
        FinishBatch<Deep80>::setup(cells, 2 * cells);
}

void deep_finish_rows(const DeepTile& t, int first, int end)
{
    const Fit<R> fit = tile_fit_of(t);
    const R dx = (t.x1 - t.x0) / R(t.px1 - t.px0);
    const R dy = (t.y1 - t.y0) / R(t.py1 - t.py0);
    const DeepScan s{&t, &fit, dx, dy, 4 * dx};
    if (batched(wide) && (wide ? FinishBatch<DeepLanes>::finish(s, {first, end, 0})
                               : FinishBatch<Deep80>::finish(s, {first, end, 0})))
        return;
    for (int row = first; row < end; row++) {
        InOrder counts{row_at(s, row)};
        finish_row(counts, s, row);
    }
}

void deep_finish_begin() { wide = lanes_serve(); }
bool deep_finish_on_lanes() { return wide; }

int deep_finish_band() { return wide ? deep_finish_wide_rows : deep_finish_band_rows; }
