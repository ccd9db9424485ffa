#pragma once
// The tile renderer's parts, for its own files and its tests: the Tile record,
// the Newton-form quadratics the samples are interpolated with, and the steps
// of one tile (process, split, finish, inside fill).
#include <cstdint>

#include "kernel/kernel.h"

using TileOrbit = OrbitPoint<double>;

// Sample order: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right,
// 4 top, 5 left, 6 right, 7 bottom, 8 centre. Each holds z_n of its own orbit.
struct Tile {
    double x0, x1; // x of column px0 and of column px1 (the next tile's first)
    double y0, y1; // y of row py0 and of row py1
    int px0, px1;  // columns px0 <= x < px1
    int py0, py1;  // rows py0 <= y < py1
    TileOrbit z[9];
    int n; // iteration number of the samples' orbit points
};

// Figures for the benchmark and the tests; nothing reads them while rendering.
// Held per processor: a parallel render adds its subtrees' figures to the
// caller's.
struct TileCounters {
    uint64_t processed; // tile_process calls
    uint64_t splits;
    uint64_t finished; // tile_finish calls
    uint64_t inside_fills;
    uint64_t steps;  // lockstep steps, the backed-off one included
    uint64_t jumped; // iterations the deep lockstep crossed by bilinear steps
};
extern thread_local constinit TileCounters tile_counters;

inline TileCounters& operator+=(TileCounters& to, const TileCounters& c)
{
    to.processed += c.processed;
    to.splits += c.splits;
    to.finished += c.finished;
    to.inside_fills += c.inside_fills;
    to.steps += c.steps;
    to.jumped += c.jumped;
    return to;
}

// Sets this processor's tile counters aside for a scope, as KernelCountsAside
// does the kernel's.
struct TileCountersAside {
    TileCounters saved = tile_counters;
    TileCountersAside() { tile_counters = {}; }
    ~TileCountersAside() { tile_counters = saved; }
    TileCountersAside(const TileCountersAside&) = delete;
    TileCountersAside& operator=(const TileCountersAside&) = delete;
};

// A tile this many rows high or lower is finished, never split. The parallel
// render's table of pieces is sized from the same figure.
constexpr int tile_leaf_rows = 16;

// A quadratic through (t0, f0), (t1, f1), (t2, f2) in Newton form. R is
// double for a View held by doubles, long double for differences in the
// deep view.
template <class R>
struct Quad {
    R t0, t1, f0, d1, d2;
};
using TileQuad = Quad<double>;

template <class R>
inline Quad<R> tile_quad(R t0, R t1, R t2, R f0, R f1, R f2)
{
    R d1 = (f1 - f0) / (t1 - t0);
    R d2 = ((f2 - f1) / (t2 - t1) - d1) / (t2 - t0);
    return {t0, t1, f0, d1, d2};
}

template <class R>
inline R tile_quad_at(const Quad<R>& q, R t)
{
    return ((q.d2 * (t - q.t1)) + q.d1) * (t - q.t0) + q.f0;
}

// Midlines and quarter lines, always derived from the tile's own edges.
template <class R>
struct Lines {
    R xm, ym, xq1, xq3, yq1, yq3;
};
using TileLines = Lines<double>;

template <class T>
inline auto tile_lines(const T& t)
{
    using R = decltype(t.x0);
    return Lines<R>{(t.x0 + t.x1) * R(0.5),          (t.y0 + t.y1) * R(0.5),
                    R(0.75) * t.x0 + R(0.25) * t.x1, R(0.25) * t.x0 + R(0.75) * t.x1,
                    R(0.75) * t.y0 + R(0.25) * t.y1, R(0.25) * t.y0 + R(0.75) * t.y1};
}

// Where a tile's orbits sit: the nine samples in their order, then the four
// test points T0 to T3 at the quarter centres.
constexpr int tile_orbit_count = 13;
template <class T, class R>
inline void tile_positions(const T& t, R cx[tile_orbit_count], R cy[tile_orbit_count])
{
    const Lines<R> l = tile_lines(t);
    const R x[tile_orbit_count] = {t.x0, t.x1, t.x0,  t.x1,  l.xm,  t.x0, t.x1,
                                   l.xm, l.xm, l.xq1, l.xq3, l.xq1, l.xq3};
    const R y[tile_orbit_count] = {t.y0, t.y0, t.y1,  t.y1,  t.y0,  l.ym, l.ym,
                                   t.y1, l.ym, l.yq1, l.yq1, l.yq3, l.yq3};
    for (int k = 0; k < tile_orbit_count; k++) {
        cx[k] = x[k];
        cy[k] = y[k];
    }
}
void tile_orbit_positions(const Tile& t, double cx[tile_orbit_count], double cy[tile_orbit_count]);

// The root tile of a window: the whole screen at iteration number 1, every
// sample at z_1 = c, its own position.
template <class T, class R>
inline T tile_root(R x0, R x1, R y0, R y1, int width, int height)
{
    T root;
    root.x0 = x0;
    root.x1 = x1;
    root.y0 = y0;
    root.y1 = y1;
    root.px0 = 0;
    root.px1 = width;
    root.py0 = 0;
    root.py1 = height;
    root.n = 1;
    R cx[tile_orbit_count], cy[tile_orbit_count];
    tile_positions(root, cx, cy);
    for (int k = 0; k < 9; k++)
        root.z[k] = {cx[k], cy[k]};
    return root;
}

// The per-tile half of the biquadratic: re along the three sample rows, im
// along the three sample columns. What is left depends on the point.
template <class R>
struct Fit {
    R x0, xm, x1, y0, ym, y1;
    Quad<R> row[3]; // re of samples 0 4 1, 5 8 6, 2 7 3 over x
    Quad<R> col[3]; // im of samples 0 5 2, 4 8 7, 1 6 3 over y
};
using TileFit = Fit<double>;

template <class T>
inline auto tile_fit_of(const T& t)
{
    using R = decltype(t.x0);
    const Lines<R> l = tile_lines(t);
    const auto* z = t.z;
    Fit<R> f;
    f.x0 = t.x0;
    f.xm = l.xm;
    f.x1 = t.x1;
    f.y0 = t.y0;
    f.ym = l.ym;
    f.y1 = t.y1;
    f.row[0] = tile_quad(t.x0, l.xm, t.x1, z[0].re, z[4].re, z[1].re);
    f.row[1] = tile_quad(t.x0, l.xm, t.x1, z[5].re, z[8].re, z[6].re);
    f.row[2] = tile_quad(t.x0, l.xm, t.x1, z[2].re, z[7].re, z[3].re);
    f.col[0] = tile_quad(t.y0, l.ym, t.y1, z[0].im, z[5].im, z[2].im);
    f.col[1] = tile_quad(t.y0, l.ym, t.y1, z[4].im, z[8].im, z[7].im);
    f.col[2] = tile_quad(t.y0, l.ym, t.y1, z[1].im, z[6].im, z[3].im);
    return f;
}
TileFit tile_fit(const Tile& t);

// re: rows first, then down the column; the quadratic down the column at x,
// which points of one column can share.
template <class R>
inline Quad<R> tile_fit_re_column(const Fit<R>& f, R x)
{
    R r0 = tile_quad_at(f.row[0], x);
    R r1 = tile_quad_at(f.row[1], x);
    R r2 = tile_quad_at(f.row[2], x);
    return tile_quad(f.y0, f.ym, f.y1, r0, r1, r2);
}

template <class R>
inline R tile_fit_re(const Fit<R>& f, R x, R y)
{
    return tile_quad_at(tile_fit_re_column(f, x), y);
}

// im: columns first; the quadratic across the row at y, which a row of
// pixels can keep.
template <class R>
inline Quad<R> tile_fit_im_row(const Fit<R>& f, R y)
{
    R c0 = tile_quad_at(f.col[0], y);
    R c1 = tile_quad_at(f.col[1], y);
    R c2 = tile_quad_at(f.col[2], y);
    return tile_quad(f.x0, f.xm, f.x1, c0, c1, c2);
}

template <class R>
inline R tile_fit_im(const Fit<R>& f, R x, R y)
{
    return tile_quad_at(tile_fit_im_row(f, y), x);
}

TileOrbit tile_interpolate(const Tile& t, double x, double y);
void tile_process(Tile t);
void tile_fill_inside(const Tile& t);
void tile_finish(Tile t);
// Rows first <= row < end of a tile with columns, exactly as tile_finish
// scans them; it counts nothing.
//
// Finishing reads nothing of earlier tiles except inside_hint, the kernel's
// hint, and writes only the rows it is given. The whole parallel path stands
// on this: pieces finished at once, each entered with a predicted hint, are
// what the serial render writes whenever the prediction was the real hint.
void tile_finish_rows(const Tile& t, int first, int end);
// The four children of a split, in processing order, without processing them.
void tile_children(const Tile& parent, Tile child[4]);
