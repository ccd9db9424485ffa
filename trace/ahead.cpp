// The pieces traced ahead: both bands cut into rectangles, each traced as a
// band of its own on whichever processor takes it, into a count buffer of
// the pieces' own, so that they share nothing but the scan's points.
#include "trace/ahead.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/vpc.h"
#include "trace/trace_state.h"

TraceAhead trace_ahead;

namespace {

// Pieces per processor, for balance: a piece's edge through a region's
// inside costs two rows of cells on each side that the walk never computes,
// so pieces are nearly square, which gives the shortest edges for their number.
constexpr int32_t pieces_per_cpu = 8;
constexpr int32_t min_piece_side = 16;

int32_t** rows_of(int32_t width, int32_t height)
{
    int32_t** rows = static_cast<int32_t**>(std::calloc(size_t(height), sizeof(int32_t*)));
    int32_t* cells =
        static_cast<int32_t*>(std::malloc(size_t(width) * size_t(height) * sizeof(int32_t)));
    if (!rows || !cells) {
        std::free(rows);
        std::free(cells);
        return nullptr;
    }
    for (int32_t y = 0; y < height; y++)
        rows[y] = cells + size_t(y) * size_t(width);
    return rows;
}

void free_rows(int32_t** rows)
{
    if (rows)
        std::free(rows[0]);
    std::free(rows);
}

int32_t parts(int64_t length, int64_t side)
{
    int64_t n = (length + side / 2) / side;
    return int32_t(n < 1 ? 1 : n);
}

// Cuts rows top .. bottom into pieces about `side` cells high and wide.
void plan_band(int32_t top, int32_t bottom, int32_t side)
{
    const int32_t rows = bottom - top, width = count_buffer.width;
    if (rows <= 0)
        return;
    const int32_t down = parts(rows, side), across = parts(width, side);
    for (int32_t k = 0; k < down; k++)
        for (int32_t j = 0; j < across; j++) {
            AheadPiece& p = trace_ahead.pieces[trace_ahead.piece_count++];
            p.top = top + int32_t(int64_t(rows) * k / down);
            p.bottom = top + int32_t(int64_t(rows) * (k + 1) / down);
            p.left = int32_t(int64_t(width) * j / across);
            p.right = int32_t(int64_t(width) * (j + 1) / across);
            p.computed = p.iterations = 0;
        }
}

struct Steps {
    double step_r, step_i;
    long double step_r_deep, step_i_deep;
    bool deep;
};

template <class Real>
void trace_piece(AheadPiece& p, Real step_r, Real step_i)
{
    const size_t bytes = size_t(p.right - p.left) * sizeof(int32_t);
    for (int32_t y = p.top; y < p.bottom; y++) {
        std::memset(trace_ahead.cells[y] + p.left, 0xFF, bytes);
        std::memset(trace_ahead.counts[y] + p.left, 0xFF, bytes);
    }
    for (int32_t y = p.top; y < p.bottom && !vpc_render_stop(); y++) {
        const int32_t* row = trace_ahead.cells[y];
        for (int32_t x = p.left; x < p.right; x++)
            if (row[x] < 0)
                trace_region_ahead(x, y, step_r, step_i, p);
    }
}

void piece_job(int index, void* context)
{
    const Steps& steps = *static_cast<const Steps*>(context);
    // A piece's own kernel calls must not move the hint of the processor's
    // next job, which may be the walk itself on one processor.
    const uint8_t hint = inside_hint;
    if (steps.deep)
        trace_piece(trace_ahead.pieces[index], steps.step_r_deep, steps.step_i_deep);
    else
        trace_piece(trace_ahead.pieces[index], steps.step_r, steps.step_i);
    inside_hint = hint;
}

template <class Real>
void compute(int32_t axis, Real ci, Real minr, Real sr, Real si, bool deep)
{
    const int32_t width = count_buffer.width, height = count_buffer.height;
    Real* scan_r = const_cast<Real*>(ahead_scan_r<Real>());
    Real* scan_i = const_cast<Real*>(ahead_scan_i<Real>());
    // The scan's own sums, in its order: column x is minr with step_r added
    // x times, row y is the top row's ci with step_i added y times.
    Real cr = minr;
    for (int32_t x = 0; x < width; x++, cr = cr + sr)
        scan_r[x] = cr;
    for (int32_t y = 0; y < height; y++, ci = ci + si)
        scan_i[y] = ci;
    const double area = double(width) * double(height) / (double(pieces_per_cpu) * vpc_cpu_count());
    int32_t side = int32_t(std::sqrt(area));
    side = side < min_piece_side ? min_piece_side : side;
    trace_ahead.piece_count = 0;
    plan_band(0, axis, side);
    plan_band(axis, height, side);
    trace_ahead.served = trace_ahead.refused = trace_ahead.missing = 0;
    Steps steps{double(sr), double(si), (long double)sr, (long double)si, deep};
    vpc_run_jobs(trace_ahead.piece_count, piece_job, &steps);
}

} // namespace

bool trace_ahead_setup()
{
    const int32_t width = count_buffer.width, height = count_buffer.height;
    if (width <= 0 || height <= 0)
        return false;
    trace_ahead.cells = rows_of(width, height);
    trace_ahead.counts = rows_of(width, height);
    trace_ahead.scan_r = static_cast<double*>(std::malloc(sizeof(double) * size_t(width)));
    trace_ahead.scan_i = static_cast<double*>(std::malloc(sizeof(double) * size_t(height)));
    trace_ahead.scan_r_deep =
        static_cast<long double*>(std::malloc(sizeof(long double) * size_t(width)));
    trace_ahead.scan_i_deep =
        static_cast<long double*>(std::malloc(sizeof(long double) * size_t(height)));
    // Each band's rows and the columns in parts of at least min_piece_side, rounded.
    const int32_t across = width / min_piece_side + 1, down = height / min_piece_side + 2;
    trace_ahead.piece_capacity = across * down;
    trace_ahead.pieces =
        static_cast<AheadPiece*>(std::malloc(sizeof(AheadPiece) * size_t(trace_ahead.piece_capacity)));
    if (trace_ahead.cells && trace_ahead.counts && trace_ahead.scan_r && trace_ahead.scan_i &&
        trace_ahead.scan_r_deep && trace_ahead.scan_i_deep && trace_ahead.pieces)
        return true;
    trace_ahead_release();
    return false;
}

void trace_ahead_release()
{
    free_rows(trace_ahead.cells);
    free_rows(trace_ahead.counts);
    std::free(trace_ahead.scan_r);
    std::free(trace_ahead.scan_i);
    std::free(trace_ahead.scan_r_deep);
    std::free(trace_ahead.scan_i_deep);
    std::free(trace_ahead.pieces);
    trace_ahead = TraceAhead{};
}

bool trace_ahead_wanted() { return trace_ahead.pieces && vpc_cpu_count() > 1; }

void trace_ahead_compute(int32_t axis, double ci, double minr, double sr, double si)
{
    compute(axis, ci, minr, sr, si, false);
}

void trace_ahead_compute(int32_t axis, long double ci, long double minr, long double sr, long double si)
{
    compute(axis, ci, minr, sr, si, true);
}
