// The tile tree of a View held by doubles: the policy of the lockstep
// (tile/lockstep.h) and of the walk on every processor (tile/tile_tree.h),
// both shared with the deep view. Only the hint passes from piece to piece:
// each is entered with the hint the piece before it likely leaves.
#include "tile/tile.h"

#include <cmath>

#include "display/shade.h"
#include "kernel/kernel.h"
#include "kernel/paths.h"
#include "platform/vpc.h"
#include "tile/finish_ahead.h"
#include "tile/lockstep.h"
#include "tile/parallel.h"
#include "tile/tile_internal.h"
#include "tile/tile_tree.h"
#include "view/deep_view.h"
#include "view/view.h"

thread_local constinit TileCounters tile_counters{};
TileParallelFigures tile_parallel_figures{};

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

void tile_fill_inside(const Tile& t)
{
    tile_counters.inside_fills++;
    for (int row = t.py0; row < t.py1; row++)
        shade_fill_span(row, t.px0, t.px1 - 1, 0);
}

namespace {

// A leaf over tile_leaf_rows is finished on every processor in bands this high.
constexpr int band_rows = 8;
static_assert(band_rows <= tile_leaf_rows);

// The View held by doubles: orbits carry their squares from step to step.
struct DoubleTiles {
    using Tile = ::Tile;
    using Tree = TileTree<DoubleTiles>;
    struct Orbits {
        double re[orbits], im[orbits], rr[orbits], ii[orbits];
    };
    static bool defer(const Tile& t) { return Tree::defer(t); }
    static void leaf(const Tile& t) { Tree::leaf(t); }
    static void fill_inside(const Tile& t) { tile_fill_inside(t); }
    static void split(const Tile& t)
    {
        tile_counters.splits++;
        Tile child[4];
        tile_children(t, child);
        for (const Tile& c : child)
            tile_lockstep<DoubleTiles>(c);
    }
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

    static int band_rows(int rows) { return rows <= tile_leaf_rows ? rows : ::band_rows; }
    static void finish(const Tile& t, int first, int end) { tile_finish_rows(t, first, end); }
    static void finish_leaf(const Tile& t) { tile_finish_rows(t, t.py0, t.py1); }
    // The hint a piece is likely entered with: the one the piece before it
    // leaves, which is 0 when its last pixel (bottom right) escapes and 1
    // when not. The probe is no call of the render: its counts are set aside.
    static uint8_t predict(const Tile* before, int end, uint8_t entry)
    {
        if (!before)
            return entry;
        const KernelCountsAside probe;
        const Tile& t = *before;
        const TileFit fit = tile_fit(t);
        const double x = t.x1 - (t.x1 - t.x0) / double(t.px1 - t.px0);
        const double y = t.y0 + (t.y1 - t.y0) / double(t.py1 - t.py0) * double(end - 1 - t.py0);
        inside_hint = 1; // the cycle test bounds the probe's cost inside the set
        return iterate_point(x, y, tile_fit_re(fit, x, y), tile_fit_im(fit, x, y), t.n) ? 0 : 1;
    }
    static uint8_t enters_with(uint8_t hint) { return hint; }
    static bool mispredict() { return render_paths.mispredict; }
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
    if (screen.linear && vpc_cpu_count() > 1 && DoubleTiles::Tree::fits(screen.height))
        tile_parallel_figures = DoubleTiles::Tree::render(root, screen.height);
    else
        tile_process(root);
}

void tile_parallel_setup()
{
    finish_ahead_setup();
    DoubleTiles::Tree::setup(screen.height);
}
