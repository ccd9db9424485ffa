// The boundary walk: a left-hand rule around one region of equal count that
// computes only the cells it touches, then a second lap over the same path
// that fills the inside row run by row run.
#include "display/screen.h"
#include "kernel/kernel.h"
#include "shell/state.h"
#include "trace/trace_state.h"

namespace {

enum Heading : uint8_t { east, south, west, north, none };

// Directions tried per heading, left first; when none qualifies the walker
// steps back the way it came.
constexpr Heading tries[4][3] = {
    {north, east, south},   // east
    {east, south, west},    // south
    {south, west, north},   // west
    {west, north, east},    // north
};
constexpr Heading reverse[4] = {west, north, east, south};

// One pixel step. The walker carries its point along by these sums, so a
// pixel's point depends on the path that reached it.
inline void advance(Heading d, int32_t& x, int32_t& y, double& cr, double& ci)
{
    switch (d) {
    case east: x++; cr = cr + step_r; break;
    case west: x--; cr = cr - step_r; break;
    case south: y++; ci = ci + step_i; break;
    case north: y--; ci = ci - step_i; break;
    case none: break;
    }
}

// Whether the neighbour in direction d belongs to the region. Cells beyond the
// band are never touched; an unset neighbour is computed and painted at once.
// The direction is a template argument so that each try compiles to its own
// sums and bounds, not to a jump on a heading that changes at random.
template <Heading d>
inline bool qualifies(int32_t x, int32_t y, double cr, double ci, int32_t count)
{
    advance(d, x, y, cr, ci);
    if (x < 0 || x >= count_buffer.width || y < band_top || y >= band_bottom)
        return false;
    int32_t& cell = count_buffer.rows[y][x];
    if (cell < 0) {
        cell = iterate_point(cr, ci);
        TRACE_PROBE_CELL(x, y, cr, ci, cell);
        screen_plot(x, y, uint8_t(cell));
    }
    return cell == count;
}

// The first of the three tries that qualifies; if none does, back the way the
// walker came, or `none` when heading east (the start's first step may not step back).
template <Heading h>
inline Heading choose(int32_t x, int32_t y, double cr, double ci, int32_t count)
{
    if (qualifies<tries[h][0]>(x, y, cr, ci, count))
        return tries[h][0];
    if (qualifies<tries[h][1]>(x, y, cr, ci, count))
        return tries[h][1];
    if (qualifies<tries[h][2]>(x, y, cr, ci, count))
        return tries[h][2];
    return h == east ? none : reverse[h];
}

// Claims the unset cells right of (x, y) up to the first cell of another
// count and paints them, with the region's cells among them, as one run.
inline void fill_right(int32_t x, int32_t y, int32_t count, uint8_t colour)
{
    int32_t* row = count_buffer.rows[y];
    int32_t stop = x + 1;
    for (; stop < count_buffer.width; stop++) {
        if (row[stop] < 0)
            row[stop] = count;
        else if (row[stop] != count)
            break;
    }
    if (x + 1 < stop)
        screen_fill_span(y, x + 1, stop - 1, colour);
}

} // namespace

void trace_region(int32_t x, int32_t y, double cr, double ci)
{
    const int32_t count = iterate_point(cr, ci);
    TRACE_PROBE_CELL(x, y, cr, ci, count);
    const uint8_t colour = uint8_t(count);
    const int32_t start_x = x, start_y = y;
    Heading heading = east;
    bool second_lap = false;
    for (;;) {
        if (!second_lap) {
            int32_t& cell = count_buffer.rows[y][x];
            if (cell < 0) {
                cell = count;
                screen_plot(x, y, colour);
            }
        } else if (heading == north) {
            fill_right(x, y, count, colour);
        }

        Heading next;
        switch (heading) {
        case east: next = choose<east>(x, y, cr, ci, count); break;
        case south: next = choose<south>(x, y, cr, ci, count); break;
        case west: next = choose<west>(x, y, cr, ci, count); break;
        default: next = choose<north>(x, y, cr, ci, count); break;
        }
        if (next == none) {
            if (x == start_x && y == start_y)
                return;   // a lone start: stepping back would leave the region
            next = west;
        }
        advance(next, x, y, cr, ci);
        heading = next;

        if (x == start_x && y == start_y) {
            if (second_lap)
                return;
            second_lap = true;
            heading = east;
        }
    }
}
