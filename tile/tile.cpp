// The root tile and the lockstep iteration of a tile held by doubles (the
// procedure itself is tile/lockstep.h, shared with the deep view).
#include "tile/tile.h"

#include <cmath>

#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tile/lockstep.h"
#include "tile/tile_internal.h"
#include "view/deep_view.h"
#include "view/view.h"

thread_local constinit TileCounters tile_counters{};

namespace {

constexpr int orbits = tile_orbit_count;

// A test component fails when the ratio strays beyond the tolerance; a NaN
// ratio passes. An exactly zero orbit value only matches an exact zero.
inline bool component_fails(double p, double e)
{
    double ratio = e != 0 ? p / e : (p != 0 ? 1000.0 : 1.0);
    return std::fabs(1 - ratio) > tolerance_by_width;
}

} // namespace

void tile_orbit_positions(const Tile& t, double cx[tile_orbit_count], double cy[tile_orbit_count])
{
    tile_positions(t, cx, cy);
}

TileFit tile_fit(const Tile& t) { return tile_fit_of(t); }

TileOrbit tile_interpolate(const Tile& t, double x, double y)
{
    TileFit f = tile_fit(t);
    return {tile_fit_re(f, x, y), tile_fit_im(f, x, y)};
}

void tile_fill_inside(const Tile& t)
{
    tile_counters.inside_fills++;
    for (int row = t.py0; row < t.py1; row++)
        shade_fill_span(row, t.px0, t.px1 - 1, 0);
}

namespace {

// The View held by doubles: orbits carry their squares from step to step.
struct DoubleTiles {
    using Tile = ::Tile;
    struct Orbits {
        double re[orbits], im[orbits], rr[orbits], ii[orbits];
    };
    static bool defer(const Tile& t) { return tile_defer(t); }
    static void leaf(const Tile& t) { tile_leaf(t); }
    static void fill_inside(const Tile& t) { tile_fill_inside(t); }
    static void split(const Tile& t) { tile_split(t); }
    static void start(Orbits& o, const double*, const double*)
    {
        for (int k = 0; k < orbits; k++) {
            o.rr[k] = o.re[k] * o.re[k];
            o.ii[k] = o.im[k] * o.im[k];
        }
    }
    static bool can_step(int64_t) { return true; }
    static constexpr bool jumps = false;
    static TileStepEnd step(Orbits& o, const double* cx, const double* cy, int64_t)
    {
        bool escaped = false;
        for (int k = 0; k < orbits; k++) {
            double new_im = (o.im[k] + o.im[k]) * o.re[k] + cy[k];
            double new_re = (o.rr[k] - o.ii[k]) + cx[k];
            o.re[k] = new_re;
            o.im[k] = new_im;
            o.rr[k] = new_re * new_re;
            o.ii[k] = new_im * new_im;
            escaped |= o.rr[k] + o.ii[k] > kernel_escape_norm;
        }
        return {escaped, false};
    }
    static bool fails(double p, double e, double) { return component_fails(p, e); }
};

} // namespace

void tile_process(Tile t) { tile_lockstep<DoubleTiles>(t); }

void tile_render()
{
    if (view_deep) {
        tile_render_deep();
        return;
    }
    const Tile root = tile_root<Tile>(view.minr, view.maxr, view.neg_maxi, view.neg_mini,
                                      screen.width, screen.height);
    // The banked frame's one bank register is the card's: it stays serial.
    if (screen.linear && vpc_cpu_count() > 1 && tile_parallel_fits())
        tile_render_parallel(root);
    else
        tile_process(root);
}
