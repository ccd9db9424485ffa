// The boundary walk: a left-hand rule around one region of equal count that
// computes only the cells it touches, then a second lap over the same path
// that fills the inside row run by row run.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "deep/deep_kernel.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "trace/trace_state.h"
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

// A cell's count: doubles are points, 80-bit numbers differences from the
// deep view's reference.
inline int32_t count_at(double cr, double ci) { return iterate_point(cr, ci); }
inline int32_t count_at(long double dr, long double di) { return deep_iterate_point(dr, di); }

// One walk. What the loop reads of the tracing state is copied in once: the
// kernel is opaque to the compiler, which would otherwise reload it after
// every call.
template <class Real>
struct Walker {
    int32_t x, y;
    Real cr, ci;
    int32_t* const* const rows;
    const int32_t width, top, bottom;
    const Real step_r, step_i;
    const int32_t count;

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
        if ((d == east && x + 1 >= width) || (d == west && x <= 0) ||
            (d == south && y + 1 >= bottom) || (d == north && y <= top))
            return false;
        int32_t nx = x, ny = y;
        Real nr = cr, ni = ci;
        advance<d>(nx, ny, nr, ni);
        int32_t& cell = rows[ny][nx];
        if (cell < 0) {
            cell = count_at(nr, ni);
            screen_plot(nx, ny, uint8_t(cell));
        }
        return cell == count;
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
inline void fill_right(int32_t* row, int32_t width, int32_t x, int32_t y, int32_t count, uint8_t colour)
{
    int32_t stop = x + 1;
#ifdef __SSE2__
    // Four cells at a time while each is unset or the region's: all four
    // become the region's. Most of the picture is claimed here; the loop below
    // finishes the row cell by cell.
    const __m128i region = _mm_set1_epi32(count);
    for (; stop + 4 <= width; stop += 4) {
        __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + stop));
        __m128i claimable = _mm_or_si128(_mm_cmpeq_epi32(cells, region), _mm_srai_epi32(cells, 31));
        if (_mm_movemask_ps(_mm_castsi128_ps(claimable)) != 0xF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + stop), region);
    }
#endif
    for (; stop < width; stop++) {
        if (row[stop] < 0)
            row[stop] = count;
        else if (row[stop] != count)
            break;
    }
    if (x + 1 < stop)
        screen_fill_span(y, x + 1, stop - 1, colour);
}

// One lap from the start cell, heading east, until the walker is back. The
// second lap takes the same path and fills on every arrival by a move north.
template <bool second_lap, class Real>
void lap(Walker<Real>& w, uint8_t colour)
{
    const int32_t start_x = w.x, start_y = w.y;
    Heading heading = east;
    do {
        if (second_lap && heading == north)
            fill_right(w.rows[w.y], w.width, w.x, w.y, w.count, colour);
        switch (heading) {
        case east: heading = w.template step<east>(); break;
        case south: heading = w.template step<south>(); break;
        case west: heading = w.template step<west>(); break;
        case north: heading = w.template step<north>(); break;
        }
    } while (w.x != start_x || w.y != start_y);
}

template <class Real>
void trace_region_of(int32_t x, int32_t y, Real cr, Real ci, Real step_r, Real step_i)
{
    const int32_t count = count_at(cr, ci);
    const uint8_t colour = uint8_t(count);
    // The start is the only unset cell the walk ever stands on.
    count_buffer.rows[y][x] = count;
    screen_plot(x, y, colour);

    Walker<Real> w{
        x,           y,      cr,     ci,   count_buffer.rows, count_buffer.width, band_top,
        band_bottom, step_r, step_i, count};
    // A lone start ends here: stepping back west would leave the region. These
    // are the first step's own tests; the lap repeats them on set cells.
    if (!w.template qualifies<north>() && !w.template qualifies<east>() && !w.template qualifies<south>())
        return;
    lap<false>(w, colour);
    lap<true>(w, colour);
}

} // namespace

void trace_region(int32_t x, int32_t y, double cr, double ci)
{
    trace_region_of(x, y, cr, ci, step_r, step_i);
}

void trace_region_deep(int32_t x, int32_t y, long double dr, long double di, long double step_r,
                       long double step_i)
{
    trace_region_of(x, y, dr, di, step_r, step_i);
}
