// Batches of a tile's rows finished ahead of the scan. A dry run of the scan
// asks for every count it needs and does not have; the kernel computes those
// asked for, and the dry run goes again until it asks for nothing: the sample
// columns first, then the walks' and the tail's pixels one by one, and calls
// asked again where the hint turned out otherwise. Then the scan runs in
// order, with the kernel's hint, writes the pixels and calls the kernel itself
// for whatever is still missing.
//
// A result computed with the cycle test that did not find a cycle is what a
// call entered with either hint gives; other results hold only for the hint
// they were computed with. The dry run follows the hint through the results
// it has, to ask with the hint a call will likely enter with.
#include "tile/finish_ahead.h"

#include <cstdlib>

#include "display/screen.h"
#include "platform/vpc.h"

// A row's cells: one per column for the sample columns and walks, and one per
// column for the tail, whose x differ from theirs (it can pass the last
// sample column when that column's count differs at the tail's x).
constexpr int cell_capacity = 16384;
constexpr int job_capacity = cell_capacity;
constexpr int max_rounds = 12;   // ends a dry run that keeps changing its mind

// The batch being finished, one per processor, allocated at set-up.
struct AheadState {
    int cells[cell_capacity];
    KernelJob jobs[job_capacity];
    bool served[job_capacity];
    int job_count, computed;
};

namespace {

AheadState* states = nullptr;
int state_count = 0;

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
    AheadState& a = *state;
    if (in_order) {
        const uint8_t h = kernel_hint();
        if (cell >= 0 && a.jobs[cell].cr == x && holds(a.jobs[cell], h)) {
            kernel_accept(a.jobs[cell]);
            a.served[cell] = true;
            return a.jobs[cell].count;
        }
        return finish_call(r, x);
    }
    if (cell >= a.computed)
        return finish_unknown;   // asked for in this round
    if (cell >= 0 && a.jobs[cell].cr == x && (hint == 2 || holds(a.jobs[cell], hint))) {
        hint = hint_after(a.jobs[cell]);
        return a.jobs[cell].count;
    }
    // Missing, or known to be entered with a hint for which it does not hold.
    if (a.job_count < job_capacity) {
        // Without the cycle test only when the call is known to skip it.
        a.jobs[a.job_count] = finish_job(r, x, hint == 0 ? 0 : 1);
        cell = a.job_count++;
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
void scan_batch(AheadState& a, const Tile& t, const TileFit& fit, int row0, int rows, double y,
                double dy, double dx, double dx4, bool in_order)
{
    const int width = t.px1 - t.px0;
    AheadCounts counts{&a, in_order, {}, a.cells, t.px0, t.px1, kernel_hint()};
    for (int k = 0; k < rows; k++, y += dy) {
        counts.r = {&fit, tile_fit_im_row(fit, y), y, t.n};
        counts.cells = a.cells + k * (2 * width);
        finish_row(counts, t, row0 + k, dx, dx4);
    }
}

void finish_ahead_setup()
{
    const int need = vpc_cpu_count();
    if (need <= state_count)
        return;
    std::free(states);
    states = static_cast<AheadState*>(std::calloc(size_t(need), sizeof(AheadState)));
    state_count = states ? need : 0;
}

bool finish_ahead(const Tile& t, const TileFit& fit, int first, int end, double y, double dx,
                  double dy, double dx4)
{
    const int width = t.px1 - t.px0;
    // More processors than at set-up: those without a state scan in order.
    if (2 * width > cell_capacity || vpc_cpu_index() >= state_count)
        return false;
    const int batch_rows = cell_capacity / (2 * width);
    AheadState& a = states[vpc_cpu_index()];
    double batch_y = y;
    for (int row0 = first; row0 < end; row0 += batch_rows) {
        const int rows = end - row0 < batch_rows ? end - row0 : batch_rows;
        for (int k = 0; k < rows * (2 * width); k++)
            a.cells[k] = -1;
        a.job_count = a.computed = 0;
        for (int round = 0; round < max_rounds; round++) {
            scan_batch(a, t, fit, row0, rows, batch_y, dy, dx, dx4, false);
            if (a.job_count == a.computed)
                break;
            iterate_points(a.jobs + a.computed, a.job_count - a.computed);
            a.computed = a.job_count;
        }
        scan_batch(a, t, fit, row0, rows, batch_y, dy, dx, dx4, true);
        for (int j = 0; j < a.job_count; j++) {
            if (!a.served[j])
                kernel_discard(a.jobs[j]);
            a.served[j] = false;
        }
        // The next batch's y, accumulated as a scan of every row would.
        for (int k = 0; k < rows; k++)
            batch_y += dy;
    }
    return true;
}
