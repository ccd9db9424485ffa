// The batches of the deep walk: the cell asked for and its unset
// neighbours, which the walk is about to ask for where regions are small.
#include "trace/wide_cells.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "deep/wide.h"
#include "kernel/kernel_core.h"
#include "kernel/paths.h"
#include "trace/trace_state.h"
#include "view/deep_view.h"

TraceWide trace_wide;

namespace {

// A batch: the run of `batch_columns` cells holding the cell asked for, on
// its row and the `batch_rows` - 1 below, as far as the band goes: enough
// jobs to keep the lanes full (measured: 16 x 4 took 0.6 of 8 x 2's time).
constexpr int32_t batch_columns = 16, batch_rows = 4;
constexpr int batch_jobs = batch_columns * batch_rows;
// On the band's edge, inside: the cells this far along the edge each way,
// a run the lanes hold at once.
constexpr int32_t edge_run = 12;
static_assert(2 * edge_run + 1 <= batch_jobs);
// A neighbour runs at most twice the blocks of the last cell asked for
// (at least this many): where it would run longer it is likely inside a
// region the walk will never enter.
constexpr int64_t least_cap = 64;

struct Batch {
    DeepWideJob jobs[batch_jobs];
    int64_t done[batch_jobs];
    int32_t x[batch_jobs], y[batch_jobs];
};
thread_local Batch batch;
thread_local int64_t cap = least_cap;

} // namespace

bool trace_wide_setup()
{
    const int32_t width = count_buffer.width, height = count_buffer.height;
    if (width <= 0 || height <= 0)
        return false;
    trace_wide.col = static_cast<double*>(std::malloc(sizeof(double) * size_t(width)));
    trace_wide.row = static_cast<double*>(std::malloc(sizeof(double) * size_t(height)));
    trace_wide.cells = static_cast<int32_t**>(std::calloc(size_t(height), sizeof(int32_t*)));
    int32_t* cells =
        static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(width) * size_t(height)));
    if (!trace_wide.col || !trace_wide.row || !trace_wide.cells || !cells) {
        std::free(cells);
        trace_wide_release();
        return false;
    }
    for (int32_t y = 0; y < height; y++)
        trace_wide.cells[y] = cells + size_t(y) * size_t(width);
    return true;
}

void trace_wide_release()
{
    std::free(trace_wide.col);
    std::free(trace_wide.row);
    if (trace_wide.cells)
        std::free(trace_wide.cells[0]);
    std::free(trace_wide.cells);
    trace_wide = TraceWide{};
}

void trace_wide_begin()
{
    const DeepFrame& f = deep_frame;
    TraceWide& w = trace_wide;
    // A window doubles hold, drawn deep (the tests, the benchmarks), keeps
    // the 80-bit kernel: its full values want more than doubles' digits.
    w.on = w.cells && render_paths.wide_lanes && deep_wide_ready() &&
           !deep_view_held_by_doubles(deep_view, count_buffer.width, count_buffer.height);
    if (!w.on)
        return;
    const int32_t width = count_buffer.width, height = count_buffer.height;
    // Rescaled: the frame's numbers in units of about the finer pixel step.
    const int shift = deep_wide_shift(f.step_r_ld, f.step_i_ld, f.unit_exponent);
    w.unit = f.unit_exponent + shift;
    for (int32_t x = 0; x < width; x++)
        w.col[x] = double(std::scalbn(f.minr + f.step_r_ld * x, -shift));
    for (int32_t y = 0; y < height; y++)
        w.row[y] = double(std::scalbn(f.neg_maxi + f.step_i_ld * y, -shift));
    std::memset(w.cells[0], 0xFF, sizeof(int32_t) * size_t(width) * size_t(height));
}

int32_t trace_wide_count(int32_t x, int32_t y, int32_t* const* rows, int32_t left, int32_t right,
                         int32_t top, int32_t bottom)
{
    TraceWide& w = trace_wide;
    if (w.cells[y][x] >= 0)
        return w.cells[y][x];
    Batch& b = batch;
    int n = 0;
    const auto add = [&](int32_t cx, int32_t cy) {
        b.jobs[n] = deep_wide_job_at(w.col[cx], w.row[cy], &b.done[n], w.unit);
        if (n > 0 && b.jobs[n].blocks > cap)
            b.jobs[n].blocks = cap;
        b.x[n] = cx;
        b.y[n] = cy;
        n++;
    };
    add(x, y);
    int32_t x0 = x - x % batch_columns, x1 = x0 + batch_columns, y0 = y, y1 = y + batch_rows;
    // A walk that runs to the limit is likely on the inside, and on the
    // band's edge it follows that edge: the run along it, not the cells
    // behind it, which the walk fills without a count (at a piece's edge
    // through a minibrot those were most of the work computed ahead).
    if (cap >= kernel_blocks(0)) {
        if (x == left || x == right - 1) {
            x0 = x;
            x1 = x + 1;
            y0 = y - edge_run;
            y1 = y + edge_run + 1;
        } else if (y == top || y == bottom - 1) {
            x0 = x - edge_run;
            x1 = x + edge_run + 1;
            y1 = y + 1;
        }
    }
    x0 = x0 > left ? x0 : left;
    x1 = x1 < right ? x1 : right;
    y0 = y0 > top ? y0 : top;
    y1 = y1 < bottom ? y1 : bottom;
    for (int32_t cy = y0; cy < y1; cy++)
        for (int32_t cx = x0; cx < x1; cx++)
            if ((cx != x || cy != y) && rows[cy][cx] < 0 && w.cells[cy][cx] < 0)
                add(cx, cy);
    deep_wide_run(b.jobs, n);
    int32_t asked = 0;
    for (int k = 0; k < n; k++) {
        const int count = deep_wide_count(b.jobs[k], b.done[k]);
        if (k == 0)
            asked = count;
        if (count >= 0)
            w.cells[b.y[k]][b.x[k]] = count;
    }
    const int64_t twice = 2 * (b.jobs[0].blocks + b.done[0]);
    cap = twice > least_cap ? twice : least_cap;
    return asked;
}
