// A deep count does not depend on the hint the kernel enters with, only the
// work does. So the scan can be dry-run: every count it needs and does not
// have is gathered as a job, the batch is iterated, and the dry run goes
// again until it asks for nothing; then the scan runs in order from the table.
//
// The work stays the scan in order's: a job is asked with the hint its call
// will enter with once the dry run knows it (after a known count), with the
// cycle test otherwise. A cycle-test result that found no cycle is what
// either hint gives; one that found a cycle, where the call enters without
// the test, is asked again with the right hint. So every call taken is what
// the in-order call gives, its work included.
//
// Where the lanes in doubles serve (deep/wide.h), a count depends on its job
// alone, not on the hint: every job asked holds, and batches are as tall as
// a leaf, so that the lanes stay full.
#include "tile/deep_finish.h"

#include <cstdlib>

#include "deep/deep_kernel.h"
#include "deep/far.h"
#include "deep/wide.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "kernel/kernel_core.h"
#include "platform/vpc.h"
#include "tile/finish_row.h"
#include "tile/tile_internal.h"
#include "view/deep_view.h"

DeepFinishing deep_finishing = DeepFinishing::best;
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
    // Rescaled: dc in the frame's units, d in the tile's (both plain values
    // within the 80-bit range).
    if (deep_wide_scaled())
        return deep_wide_job_scaled(j.zr, j.zi, deep_far_tile_exponent, j.cr, j.ci, deep_far_unit_exponent,
                                    j.start == 0 ? 1 : j.start, kernel_blocks(j.start));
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

// A batch of rows, one per processor: a cell per call position of the scan
// (a column's, and the tail's by px1 - 1 - column), each the index of its job.
struct Batch {
    int* cells;
    DeepJob* jobs;
    DeepWideJob* wide_jobs; // the lanes' jobs in place of `jobs`
    int cell_capacity, job_capacity, wide_capacity;
    int job_count, computed;
};

Batch* batches = nullptr;
int batch_count = 0;
int batch_width = 0; // the widest tile a batch row holds

// What the dry run knows of the hint the next call enters with.
constexpr int hint_unknown = 2;

bool holds(const DeepJob& j, int hint) { return kernel_result_holds(j.end, j.hint, uint8_t(hint)); }

// The hint a call leaves, as deep_accept settles it.
int hint_after(const DeepJob& j, int hint) { return kernel_hint_after(j.end, uint8_t(hint)); }

struct Ahead {
    static constexpr bool ahead = true;
    Batch* b;
    bool dry;
    DeepRow r;
    int* cells; // this row's
    int hint;   // dry: the hint the next call enters with, or hint_unknown
    int count(int column, R) { return take(cells[column - r.t->px0], column); }
    int tail_count(int column, R)
    {
        return take(cells[2 * (r.t->px1 - r.t->px0) - 1 - (column - r.t->px0)], column);
    }
    int take(int& cell, int column);
    int ask(int& cell, int column, int with);
    void plot(int column, int row, int count)
    {
        if (!dry)
            shade_plot(column, row, count);
    }
    void fill(int row, int first, int last, int count)
    {
        if (!dry)
            shade_fill_span(row, first, last, count);
    }
};

int Ahead::ask(int& cell, int column, int with)
{
    if (b->job_count >= (wide ? b->wide_capacity : b->job_capacity))
        return finish_unknown; // the scan in order calls it itself
    if (wide)
        b->wide_jobs[b->job_count] = wide_job(r.job(column, 0));
    else
        b->jobs[b->job_count] = r.job(column, uint8_t(with));
    cell = b->job_count++;
    return finish_unknown;
}

int Ahead::take(int& cell, int column)
{
    if (wide) {
        if (cell >= 0 && cell < b->computed) {
            if (!dry) {
                count_wide(b->wide_jobs[cell]);
                deep_finish_taken++;
            }
            return wide_count(b->wide_jobs[cell], r.t->n);
        }
        if (!dry)
            return call(r.job(column, 0));
        return cell < 0 ? ask(cell, column, 0) : finish_unknown;
    }
    if (!dry) {
        const uint8_t h = kernel_hint();
        if (cell >= 0 && cell < b->computed && holds(b->jobs[cell], h)) {
            deep_accept(b->jobs[cell]);
            deep_finish_taken++;
            return b->jobs[cell].count;
        }
        return call(r.job(column, h));
    }
    if (cell < 0) {
        const int with = hint == hint_unknown ? 1 : hint;
        hint = hint_unknown;
        return ask(cell, column, with);
    }
    if (cell >= b->computed) {
        hint = hint_unknown;
        return finish_unknown; // asked for in this round
    }
    const DeepJob& j = b->jobs[cell];
    if (hint != hint_unknown && !holds(j, hint)) {
        // The count holds; the work is asked again with the right hint.
        const int count = j.count;
        ask(cell, column, hint);
        hint = hint_unknown;
        return count;
    }
    hint = hint == hint_unknown ? hint_unknown : hint_after(j, hint);
    return j.count;
}

// The jobs asked for since the last run.
void run(Batch& b)
{
    if (wide)
        deep_wide_run(b.wide_jobs + b.computed, b.job_count - b.computed);
    else
        deep_iterate_points(b.jobs + b.computed, b.job_count - b.computed);
    b.computed = b.job_count;
}

// A dry run ends once it asks for nothing; this many ends one that keeps
// asking (the scan in order calls for whatever is missing).
constexpr int max_rounds = 64;

void scan(Batch& b, bool dry, const DeepTile& t, const Fit<R>& fit,
          const FinishScanOf<DeepTile, R>& s, int first, int end)
{
    const int width = t.px1 - t.px0;
    Ahead a{&b, dry, {}, b.cells, kernel_hint()};
    for (int row = first; row < end; row++) {
        a.r = row_at(t, fit, s.dx, s.dy, row);
        a.cells = b.cells + (row - first) * (2 * width);
        finish_row(a, s, row);
    }
}

} // namespace

void deep_finish_setup()
{
    const int need = vpc_cpu_count();
    if (need <= batch_count && screen.width <= batch_width)
        return;
    for (int k = 0; k < batch_count; k++) {
        std::free(batches[k].cells);
        std::free(batches[k].jobs);
        std::free(batches[k].wide_jobs);
    }
    std::free(batches);
    batch_count = 0;
    batch_width = 0;
    batches = static_cast<Batch*>(std::calloc(size_t(need), sizeof(Batch)));
    if (!batches)
        return;
    // A row's cells are two per column; a cell may be asked twice, by the
    // 80-bit batch, and once by the lanes, whose batches are a leaf high.
    const int cells = deep_finish_band_rows * 2 * screen.width;
    const int wide_cells = deep_finish_wide_rows * 2 * screen.width;
    for (int k = 0; k < need; k++) {
        Batch& b = batches[k];
        b.cells = static_cast<int*>(std::malloc(sizeof(int) * size_t(wide_cells)));
        b.jobs = static_cast<DeepJob*>(std::malloc(sizeof(DeepJob) * size_t(2 * cells)));
        b.wide_jobs = static_cast<DeepWideJob*>(std::malloc(sizeof(DeepWideJob) * size_t(wide_cells)));
        if (!b.cells || !b.jobs || !b.wide_jobs) {
            std::free(b.cells);
            std::free(b.jobs);
            std::free(b.wide_jobs);
            batch_count = k;
            batch_width = screen.width;
            return;
        }
        b.cell_capacity = wide_cells;
        b.job_capacity = 2 * cells;
        b.wide_capacity = wide_cells;
    }
    batch_count = need;
    batch_width = screen.width;
}

void deep_finish_rows(const DeepTile& t, int first, int end)
{
    const Fit<R> fit = tile_fit_of(t);
    const R dx = (t.x1 - t.x0) / R(t.px1 - t.px0);
    const R dy = (t.y1 - t.y0) / R(t.py1 - t.py0);
    const FinishScanOf<DeepTile, R> s{&t, &fit, dx, dy, 4 * dx};
    const int width = t.px1 - t.px0;
    const int cpu = vpc_cpu_index();
    const bool batched =
        deep_finishing == DeepFinishing::batched || (deep_finishing == DeepFinishing::best && wide);
    if (!batched || cpu >= batch_count || width > batch_width) {
        for (int row = first; row < end; row++) {
            InOrder counts{row_at(t, fit, dx, dy, row)};
            finish_row(counts, s, row);
        }
        return;
    }
    Batch& b = batches[cpu];
    const int batch_rows = (wide ? b.wide_capacity : b.job_capacity / 2) / (2 * width);
    for (int from = first; from < end; from += batch_rows) {
        const int to = end - from < batch_rows ? end : from + batch_rows;
        for (int k = 0; k < (to - from) * (2 * width); k++)
            b.cells[k] = -1;
        b.job_count = b.computed = 0;
        for (int round = 0; round < max_rounds; round++) {
            scan(b, true, t, fit, s, from, to);
            if (b.job_count == b.computed)
                break;
            run(b);
        }
        scan(b, false, t, fit, s, from, to);
    }
}

void deep_finish_begin()
{
    // A window doubles hold, drawn deep (the tests, the benchmarks), keeps
    // the 80-bit kernel, as in traceview: its full values want more digits.
    wide = deep_wide_on && deep_wide_ready() &&
           !deep_view_held_by_doubles(deep_view, screen.width, screen.height);
}

bool deep_finish_on_lanes() { return wide; }

int deep_finish_band() { return wide ? deep_finish_wide_rows : deep_finish_band_rows; }
