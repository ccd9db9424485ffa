// The boundary walk: a left-hand rule around one region of equal count that
// computes only the cells it touches, then a second lap over the same path
// that fills the inside row run by row run.
#include "display/screen.h"
#include "kernel/kernel.h"
#include "shell/state.h"
#include "trace/trace_state.h"

namespace {

enum Heading : uint8_t { east, south, west, north };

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
    }
}

// Whether the neighbour in direction d belongs to the region. Cells beyond the
// band are never touched; an unset neighbour is computed and painted at once.
inline bool qualifies(Heading d, int32_t x, int32_t y, double cr, double ci, int32_t count)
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

        const Heading* t = tries[heading];
        Heading next;
        if (qualifies(t[0], x, y, cr, ci, count))
            next = t[0];
        else if (qualifies(t[1], x, y, cr, ci, count))
            next = t[1];
        else if (qualifies(t[2], x, y, cr, ci, count))
            next = t[2];
        else if (heading == east && x == start_x && y == start_y)
            return;   // a lone start: stepping back would leave the region
        else
            next = reverse[heading];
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
