// The boundary walk: a left-hand rule around one region of equal count that
// computes only the cells it touches, then a second lap over the same path
// that fills the inside row run by row run.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "trace/ahead.h"
#include "trace/trace_state.h"
#include "trace/wide_cells.h"
#include "view/view.h"

namespace {

enum Heading : uint8_t { east, south, west, north };

// Directions tried per heading, left first; when none qualifies the walker
// steps back the way it came.
constexpr Heading tries[4][3] = {
    {north, east, south}, // east
    {east, south, west},  // south
    {south, west, north}, // west
    {west, north, east},  // north
};
constexpr Heading reverse[4] = {west, north, east, south};

// Where a walk's counts come from: the kernel as ever; counts computed ahead
// where they hold, else the kernel; or, for a piece traced ahead, the kernel
// at the cell's scan point, kept for the walk, with nothing painted.
enum class Source : uint8_t { kernel, served, ahead };

// A piece's count of (x, y), at its scan point, entered with the cycle test:
// its escape and its limit hold for either hint, a cycle only for a walk that
// comes with the hint at 1. Running such points again without the test was
// measured to serve almost nothing (54 cells of the whole set's 45,123), so
// the walk computes those itself. A deep point ahead is one call, which
// leaves only its hint: its inside is kept as a cycle, which holds only for
// a walk with the hint at 1.
inline int32_t ahead_compute(int32_t x, int32_t y, AheadPiece& piece)
{
    const double r = trace_ahead.scan_r[x], i = trace_ahead.scan_i[y];
    KernelJob job{r, i, r, i, 0, 1, KernelEnd::limit, 0, 0};
    iterate_points(&job, 1);
    piece.computed++;
    piece.iterations += 8 * uint64_t(job.blocks);
    trace_ahead.counts[y][x] = job.end == KernelEnd::escaped ? job.count
                               : job.end == KernelEnd::limit ? ahead_inside
                                                             : ahead_cycle;
    return job.count;
}

inline int32_t ahead_compute_deep(int32_t x, int32_t y, AheadPiece& piece)
{
    inside_hint = 1;
    const int32_t count = deep_iterate_point(trace_ahead.scan_r_deep[x], trace_ahead.scan_i_deep[y]);
    piece.computed++;
    trace_ahead.counts[y][x] = inside_hint ? ahead_cycle : count;
    return count;
}

// One walk. What the loop reads of the tracing state is copied in once: the
// kernel is opaque to the compiler, which would otherwise reload it after
// every call.
template <class Real, Source S>
struct Walker {
    int32_t x, y;
    Real cr, ci;
    int32_t* const* const rows;
    const int32_t left, right, top, bottom; // the band: columns left .. right - 1
    const Real step_r, step_i;
    const int32_t count;
    AheadPiece* const piece; // the piece traced ahead, for Source::ahead
    static constexpr bool shows = S != Source::ahead;

    // One pixel step. The walker carries its point along by these sums, so a
    // pixel's point depends on the path that reached it.
    template <Heading d>
    void advance(int32_t& px, int32_t& py, Real& pr, Real& pi) const
    {
        if constexpr (d == east) {
            px++;
            pr = pr + step_r;
        }
        if constexpr (d == west) {
            px--;
            pr = pr - step_r;
        }
        if constexpr (d == south) {
            py++;
            pi = pi + step_i;
        }
        if constexpr (d == north) {
            py--;
            pi = pi - step_i;
        }
    }

    // Whether the neighbour in direction d belongs to the region. Cells beyond
    // the band are never touched; the current cell is inside, so only the
    // coordinate that d changes can leave it. An unset neighbour is computed
    // and painted at once.
    template <Heading d>
    bool qualifies() const
    {
        if ((d == east && x + 1 >= right) || (d == west && x <= left) ||
            (d == south && y + 1 >= bottom) || (d == north && y <= top))
            return false;
        int32_t nx = x, ny = y;
        Real nr = cr, ni = ci;
        advance<d>(nx, ny, nr, ni);
        int32_t& cell = rows[ny][nx];
        if (cell < 0) {
            cell = count_of(nx, ny, nr, ni);
            show(nx, ny, cell);
        }
        return cell == count;
    }

    int32_t count_of(int32_t nx, int32_t ny, Real nr, Real ni) const
    {
        if constexpr (sizeof(Real) != sizeof(double))
            if (trace_wide.on) {
                if constexpr (S == Source::ahead)
                    piece->computed++;
                return trace_wide_count(nx, ny, rows, left, right, top, bottom);
            }
        if constexpr (S == Source::kernel)
            return count_at(nr, ni);
        else if constexpr (S == Source::served)
            return ahead_take(nx, ny, nr, ni);
        else if constexpr (sizeof(Real) == sizeof(double))
            return ahead_compute(nx, ny, *piece);
        else
            return ahead_compute_deep(nx, ny, *piece);
    }
    static void show(int32_t px, int32_t py, int32_t c)
    {
        if constexpr (shows)
            shade_plot(px, py, c);
    }

    // Moves to the first of the three tries that qualifies, or back the way
    // the walker came, and returns the new heading.
    template <Heading h>
    Heading step()
    {
        constexpr Heading a = tries[h][0], b = tries[h][1], c = tries[h][2];
        if (qualifies<a>()) {
            advance<a>(x, y, cr, ci);
            return a;
        }
        if (qualifies<b>()) {
            advance<b>(x, y, cr, ci);
            return b;
        }
        if (qualifies<c>()) {
            advance<c>(x, y, cr, ci);
            return c;
        }
        advance<reverse[h]>(x, y, cr, ci);
        return reverse[h];
    }
};

// Claims the unset cells right of (x, y) up to the first cell of another
// count and paints them, with the region's cells among them, as one run.
template <bool paint>
inline void fill_right(int32_t* row, int32_t right, int32_t x, int32_t y, int32_t count)
{
    int32_t stop = x + 1;
#ifdef __SSE2__
    // Four cells at a time while each is unset or the region's: all four
    // become the region's. Most of the picture is claimed here; the loop below
    // finishes the row cell by cell.
    const __m128i region = _mm_set1_epi32(count);
    for (; stop + 4 <= right; stop += 4) {
        __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + stop));
        __m128i claimable = _mm_or_si128(_mm_cmpeq_epi32(cells, region), _mm_srai_epi32(cells, 31));
        if (_mm_movemask_ps(_mm_castsi128_ps(claimable)) != 0xF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + stop), region);
    }
#endif
    for (; stop < right; stop++) {
        if (row[stop] < 0)
            row[stop] = count;
        else if (row[stop] != count)
            break;
    }
    if (paint && x + 1 < stop)
        shade_fill_span(y, x + 1, stop - 1, count);
}

// Steps of a walk between two looks at whether the render was stopped: one
// region can hold most of a slow picture's time.
constexpr uint32_t steps_between_stop_polls = 1024;

// One lap from the start cell, heading east, until the walker is back. The
// second lap takes the same path and fills on every arrival by a move north.
// False when the render was stopped part way round.
template <bool second_lap, class W>
bool lap(W& w)
{
    const int32_t start_x = w.x, start_y = w.y;
    Heading heading = east;
    uint32_t steps = 0;
    do {
        if (++steps % steps_between_stop_polls == 0 && vpc_render_stop())
            return false;
        if (second_lap && heading == north)
            fill_right<W::shows>(w.rows[w.y], w.right, w.x, w.y, w.count);
        switch (heading) {
        case east: heading = w.template step<east>(); break;
        case south: heading = w.template step<south>(); break;
        case west: heading = w.template step<west>(); break;
        case north: heading = w.template step<north>(); break;
        }
    } while (w.x != start_x || w.y != start_y);
    return true;
}

// One region's two laps in the band: rows top .. bottom - 1, columns left .. right - 1.
template <Source S, class Real>
void trace_region_of(int32_t x, int32_t y, Real cr, Real ci, Real step_r, Real step_i,
                     int32_t* const* rows, int32_t left, int32_t right, int32_t top, int32_t bottom,
                     AheadPiece* piece)
{
    using W = Walker<Real, S>;
    W w{x, y, cr, ci, rows, left, right, top, bottom, step_r, step_i, 0, piece};
    const int32_t count = w.count_of(x, y, cr, ci);
    // The start is the only unset cell the walk ever stands on.
    rows[y][x] = count;
    W::show(x, y, count);

    W walk{x, y, cr, ci, rows, left, right, top, bottom, step_r, step_i, count, piece};
    // A lone start ends here: stepping back west would leave the region. These
    // are the first step's own tests; the lap repeats them on set cells.
    if (!walk.template qualifies<north>() && !walk.template qualifies<east>() &&
        !walk.template qualifies<south>())
        return;
    if (lap<false>(walk))
        lap<true>(walk);
}

} // namespace

void trace_region(int32_t x, int32_t y, double cr, double ci)
{
    trace_region_of<Source::kernel>(x, y, cr, ci, step_r, step_i, count_buffer.rows, 0,
                                    count_buffer.width, band_top, band_bottom, nullptr);
}

void trace_region_deep(int32_t x, int32_t y, long double dr, long double di, long double step_r,
                       long double step_i)
{
    trace_region_of<Source::kernel>(x, y, dr, di, step_r, step_i, count_buffer.rows, 0,
                                    count_buffer.width, band_top, band_bottom, nullptr);
}

void trace_region_served(int32_t x, int32_t y, double cr, double ci)
{
    trace_region_of<Source::served>(x, y, cr, ci, step_r, step_i, count_buffer.rows, 0,
                                    count_buffer.width, band_top, band_bottom, nullptr);
}

void trace_region_served(int32_t x, int32_t y, long double dr, long double di, long double step_r,
                         long double step_i)
{
    trace_region_of<Source::served>(x, y, dr, di, step_r, step_i, count_buffer.rows, 0,
                                    count_buffer.width, band_top, band_bottom, nullptr);
}

template <class Real>
void trace_region_ahead(int32_t x, int32_t y, Real step_r, Real step_i, AheadPiece& piece)
{
    trace_region_of<Source::ahead>(x, y, ahead_scan_r<Real>()[x], ahead_scan_i<Real>()[y], step_r,
                                   step_i, trace_ahead.cells, piece.left, piece.right, piece.top,
                                   piece.bottom, &piece);
}
template void trace_region_ahead(int32_t, int32_t, double, double, AheadPiece&);
template void trace_region_ahead(int32_t, int32_t, long double, long double, AheadPiece&);
