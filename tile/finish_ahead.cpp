// Batches of a tile's rows finished ahead of the scan. A dry run of the scan
// asks for every count it needs and does not have; the kernel computes those
// asked for, and the dry run goes again, four rounds at most: the sample
// columns, then the walks' and the tail's three pixels. Then the scan runs in
// order, with the kernel's hint, writes the pixels and calls the kernel itself
// for whatever is still missing.
//
// A result computed with the cycle test that did not find a cycle is what a
// call entered with either hint gives; other results hold only for the hint
// they were computed with. The dry run follows the hint through the results
// it has, to ask with the hint a call will likely enter with.
#include "tile/finish_ahead.h"

#include "display/screen.h"

namespace {

// A row's cells: one per column for the sample columns and walks, and one per
// column for the tail, whose x differ from theirs (it can pass the last
// sample column when that column's count differs at the tail's x).
constexpr int cell_capacity = 16384;
constexpr int job_capacity = cell_capacity;
constexpr int max_rounds = 12;   // ends a dry run that keeps changing its mind

int cells[cell_capacity];
KernelJob jobs[job_capacity];
bool served[job_capacity];
int job_count, computed;

bool holds(const KernelJob& j, uint8_t hint)
{
    return j.hint == hint || (j.hint == 1 && j.end != KernelEnd::cycle);
}

uint8_t hint_after(const KernelJob& j)
{
    if (j.end == KernelEnd::escaped)
        return 0;
    return j.end == KernelEnd::limit ? 1 : j.hint;
}

} // namespace

int AheadCounts::count_in(int& cell, double x)
{
    if (in_order) {
        const uint8_t h = kernel_hint();
        if (cell >= 0 && jobs[cell].cr == x && holds(jobs[cell], h)) {
            kernel_accept(jobs[cell]);
            served[cell] = true;
            return jobs[cell].count;
        }
        return finish_call(r, x);
    }
    if (cell >= computed)
        return finish_unknown;   // asked for in this round
    if (cell >= 0 && jobs[cell].cr == x && (hint == 2 || holds(jobs[cell], hint))) {
        hint = hint_after(jobs[cell]);
        return jobs[cell].count;
    }
    // Missing, or known to be entered with a hint for which it does not hold.
    if (job_count < job_capacity) {
        // Without the cycle test only when the call is known to skip it.
        jobs[job_count] = finish_job(r, x, hint == 0 ? 0 : 1);
        cell = job_count++;
    }
    hint = 2;
    return finish_unknown;
}

void AheadCounts::plot(int column, int row, int count)
{
    if (in_order)
        screen_plot(column, row, uint8_t(count));
}

void AheadCounts::fill(int row, int first, int last, int count)
{
    if (in_order)
        screen_fill_span(row, first, last, uint8_t(count));
}

// One scan of the batch's rows, dry or in order.
void scan_batch(const Tile& t, const TileFit& fit, int row0, int rows, double y, double dy,
                double dx, double dx4, bool in_order)
{
    const int width = t.px1 - t.px0;
    AheadCounts counts{in_order, {}, cells, t.px0, t.px1, kernel_hint()};
    for (int k = 0; k < rows; k++, y += dy) {
        counts.r = {&fit, tile_fit_im_row(fit, y), y, t.n};
        counts.cells = cells + k * (2 * width);
        finish_row(counts, t, row0 + k, dx, dx4);
    }
}

bool finish_ahead(const Tile& t, const TileFit& fit, double dx, double dy, double dx4)
{
    const int width = t.px1 - t.px0;
    if (2 * width > cell_capacity)
        return false;
    const int batch_rows = cell_capacity / (2 * width);
    double batch_y = t.y0;
    for (int row0 = t.py0; row0 < t.py1; row0 += batch_rows) {
        const int rows = t.py1 - row0 < batch_rows ? t.py1 - row0 : batch_rows;
        for (int k = 0; k < rows * (2 * width); k++)
            cells[k] = -1;
        job_count = computed = 0;
        for (int round = 0; round < max_rounds; round++) {
            scan_batch(t, fit, row0, rows, batch_y, dy, dx, dx4, false);
            if (job_count == computed)
                break;
            iterate_points(jobs + computed, job_count - computed);
            computed = job_count;
        }
        scan_batch(t, fit, row0, rows, batch_y, dy, dx, dx4, true);
        for (int j = 0; j < job_count; j++) {
            if (!served[j])
                kernel_discard(jobs[j]);
            served[j] = false;
        }
        // The next batch's y, accumulated as a scan of every row would.
        for (int k = 0; k < rows; k++)
            batch_y += dy;
    }
    return true;
}
