// The root tile and the lockstep iteration of one tile: nine sample orbits and
// four test orbits advance together while the samples' interpolation still
// predicts the test orbits.
#include "tile/tile.h"

#include <cmath>

#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tile/tile_internal.h"
#include "view/deep_view.h"
#include "view/view.h"

thread_local constinit TileCounters tile_counters{};

namespace {

constexpr int samples = 9;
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
        screen_fill_span(row, t.px0, t.px1 - 1, 0);
}

void tile_process(Tile t)
{
    if (tile_defer(t))
        return;
    tile_counters.processed++;
    if (max_iter < t.n) {
        tile_fill_inside(t);
        return;
    }
    if (t.py1 - t.py0 <= tile_leaf_rows) {
        tile_leaf(t);
        return;
    }

    double cx[orbits], cy[orbits];
    tile_orbit_positions(t, cx, cy);
    double re[orbits], im[orbits], rr[orbits], ii[orbits];
    for (int k = 0; k < samples; k++) {
        re[k] = t.z[k].re;
        im[k] = t.z[k].im;
    }
    {
        TileFit f = tile_fit(t);
        for (int k = samples; k < orbits; k++) {
            re[k] = tile_fit_re(f, cx[k], cy[k]);
            im[k] = tile_fit_im(f, cx[k], cy[k]);
        }
    }
    for (int k = 0; k < orbits; k++) {
        rr[k] = re[k] * re[k];
        ii[k] = im[k] * im[k];
    }

    // Wide enough that the step number cannot overflow at max_iter = INT_MAX.
    const int64_t n_entry = t.n;
    int64_t n = t.n;
    for (;;) {
        double saved_re[samples], saved_im[samples];
        for (int k = 0; k < samples; k++) {
            saved_re[k] = re[k];
            saved_im[k] = im[k];
        }
        n++;
        tile_counters.steps++;
        bool escaped = false;
        for (int k = 0; k < orbits; k++) {
            double new_im = (im[k] + im[k]) * re[k] + cy[k];
            double new_re = (rr[k] - ii[k]) + cx[k];
            re[k] = new_re;
            im[k] = new_im;
            rr[k] = new_re * new_re;
            ii[k] = new_im * new_im;
            escaped |= rr[k] + ii[k] > 16;
        }

        bool passed = !escaped;
        if (passed && n > max_iter) {
            tile_fill_inside(t);
            return;
        }
        if (passed) {
            // The advanced samples as a tile, fitted once for the four test points.
            for (int k = 0; k < samples; k++)
                t.z[k] = {re[k], im[k]};
            TileFit f = tile_fit(t);
            for (int k = samples; k < orbits && passed; k++) {
                passed = !component_fails(tile_fit_re(f, cx[k], cy[k]), re[k]) &&
                         !component_fails(tile_fit_im(f, cx[k], cy[k]), im[k]);
            }
        }
        if (!passed) {
            // Back off to the state before this step.
            t.n = int(n - 1);
            for (int k = 0; k < samples; k++)
                t.z[k] = {saved_re[k], saved_im[k]};
            break;
        }
    }

    if (t.n - n_entry > 9)
        tile_split(t);
    else
        tile_leaf(t);
}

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
