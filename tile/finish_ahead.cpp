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

#include "display/shade.h"
#include "platform/vpc.h"

// A row's cells: one per column for the sample columns and walks, and one per
// column for the tail, whose x differ from theirs (it can pass the last
// sample column when that column's count differs at the tail's x).
constexpr int cell_capacity = 16384;
constexpr int job_capacity = cell_capacity;
constexpr int max_rounds = 12; // ends a dry run that keeps changing its mind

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

// What a dry run knows of the hint the next call enters with: the kernel's
// 0 or 1, or unknown after a count it does not have yet.
enum class HintGuess : uint8_t { outside = 0, inside = 1, unknown = 2 };

HintGuess guess_of(uint8_t hint) { return hint ? HintGuess::inside : HintGuess::outside; }

bool holds(const KernelJob& j, uint8_t hint) { return kernel_result_holds(j.end, j.hint, hint); }

HintGuess guess_after(const KernelJob& j) { return guess_of(kernel_hint_after(j.end, j.hint)); }

enum class ScanPass : uint8_t { dry, in_order };

// Counts for the scan ahead: in a dry run, from the results so far (asking
// for the missing ones); in the scan in order, the results that hold.
struct AheadCounts {
    static constexpr bool ahead = true;
    AheadState* state; // this processor's batch
    ScanPass pass;
    FinishRow r;
    int* cells; // this row's job per column - px0, then the tail's by px1 - 1 - column
    int px0, px1;
    HintGuess hint; // the hint the dry run expects the next call to enter with
    int count(int column, double x) { return count_in(cells[column - px0], x); }
    int tail_count(int column, double x)
    {
        return count_in(cells[px1 - px0 + px1 - 1 - column], x);
    }
    int count_in(int& cell, double x);
    void plot(int column, int row, int count);
    void fill(int row, int first, int last, int count);
};

// A cell is a column's, but a column's x depends on the path that reaches it:
// a walk's x, stepped back by dx from a sample column, and the tail's, stepped
// back from x1, can differ in the last bit from the x the scan steps to by dx4
// (hence the tail's own cells). A count is only right for the x it was
// computed at, so a result is taken only for the very x asked.
bool same_x(const KernelJob& j, double x) { return j.cr == x; }

} // namespace

int AheadCounts::count_in(int& cell, double x)
{
    AheadState& a = *state;
    if (pass == ScanPass::in_order) {
        const uint8_t h = kernel_hint();
        if (cell >= 0 && same_x(a.jobs[cell], x) && holds(a.jobs[cell], h)) {
            kernel_accept(a.jobs[cell]);
            a.served[cell] = true;
            return a.jobs[cell].count;
        }
        return finish_call(r, x);
    }
    if (cell >= a.computed)
        return finish_unknown; // asked for in this round
    if (cell >= 0 && same_x(a.jobs[cell], x) &&
        (hint == HintGuess::unknown || holds(a.jobs[cell], uint8_t(hint)))) {
        hint = guess_after(a.jobs[cell]);
        return a.jobs[cell].count;
    }
    // Missing, or known to be entered with a hint for which it does not hold.
    if (a.job_count < job_capacity) {
        // Without the cycle test only when the call is known to skip it.
        a.jobs[a.job_count] = finish_job(r, x, hint == HintGuess::outside ? 0 : 1);
        cell = a.job_count++;
    }
    hint = HintGuess::unknown;
    return finish_unknown;
}

void AheadCounts::plot(int column, int row, int count)
{
    if (pass == ScanPass::in_order)
        shade_plot(column, row, count);
}

void AheadCounts::fill(int row, int first, int last, int count)
{
    if (pass == ScanPass::in_order)
        shade_fill_span(row, first, last, count);
}

namespace {

// One scan of a batch's rows, dry or in order.
void scan_batch(AheadState& a, const FinishScan& scan, const FinishRange& batch, ScanPass pass)
{
    const Tile& t = *scan.tile;
    const int width = t.px1 - t.px0;
    AheadCounts counts{&a, pass, {}, a.cells, t.px0, t.px1, guess_of(kernel_hint())};
    double y = batch.y;
    for (int row = batch.first; row < batch.end; row++, y += scan.dy) {
        counts.r = finish_row_at(scan, y);
        counts.cells = a.cells + (row - batch.first) * (2 * width);
        finish_row(counts, scan, row);
    }
}

} // namespace

void finish_ahead_setup()
{
    const int need = vpc_cpu_count();
    if (need <= state_count)
        return;
    std::free(states);
    states = static_cast<AheadState*>(std::calloc(size_t(need), sizeof(AheadState)));
    state_count = states ? need : 0;
}

bool finish_ahead(const FinishScan& scan, const FinishRange& rows)
{
    const Tile& t = *scan.tile;
    const int width = t.px1 - t.px0;
    // More processors than at set-up: those without a state scan in order.
    if (2 * width > cell_capacity || vpc_cpu_index() >= state_count)
        return false;
    const int batch_rows = cell_capacity / (2 * width);
    AheadState& a = states[vpc_cpu_index()];
    FinishRange batch{rows.first, rows.first, rows.y};
    for (; batch.first < rows.end; batch.first = batch.end) {
        batch.end = rows.end - batch.first < batch_rows ? rows.end : batch.first + batch_rows;
        for (int k = 0; k < (batch.end - batch.first) * (2 * width); k++)
            a.cells[k] = -1;
        a.job_count = a.computed = 0;
        for (int round = 0; round < max_rounds; round++) {
            scan_batch(a, scan, batch, ScanPass::dry);
            if (a.job_count == a.computed)
                break;
            iterate_points(a.jobs + a.computed, a.job_count - a.computed);
            a.computed = a.job_count;
        }
        scan_batch(a, scan, batch, ScanPass::in_order);
        for (int j = 0; j < a.job_count; j++) {
            if (!a.served[j])
                kernel_discard(a.jobs[j]);
            a.served[j] = false;
        }
        // The next batch's y, accumulated as a scan of every row would.
        for (int row = batch.first; row < batch.end; row++)
            batch.y += scan.dy;
    }
    return true;
}
