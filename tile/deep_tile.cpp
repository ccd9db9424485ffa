// tileview past the end of doubles. The tile procedure of the double view on
// differences: the nine sample orbits and four test orbits advance in
// lockstep as differences from the reference orbit, the interpolation test
// compares the test orbits' differences with the samples' interpolated ones
// (so the tolerance measures what varies across the tile), tiles split as
// ever, and pixels are finished from interpolated differences by the deep
// kernel. An orbit that would rebase ends the lockstep for its tile, so an
// interpolation never mixes two places on the reference. The deep kernel's
// result does not depend on the hint (its early stop gives exactly the
// limit's count), so the tiles to finish run on every processor with the
// serial render's pixels.
#include <cmath>
#include <cstdlib>

#include "deep/deep_kernel.h"
#include "deep/reference.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tile/deep_tile.h"
#include "tile/tile.h"
#include "tile/tile_internal.h"
#include "view/deep_view.h"

namespace {

using R = long double;
constexpr int samples = 9;
constexpr int orbits = tile_orbit_count;

// Tiles to finish, gathered by the walk when they run on every processor.
DeepTile* leaves = nullptr;
int leaf_capacity = 0;
int leaf_count = 0;
bool gathering = false;

int leaves_below(int rows) { return rows <= tile_leaf_rows ? 1 : 4 * leaves_below((rows + 1) / 2); }

// A component fails when it strays from the test orbit's by more than the
// tolerance of that component of the orbit's difference, or of a sixteenth
// of the difference's size where the component passes near 0 (a bare ratio
// there holds the tile to a tolerance of nothing and splits it for naught).
bool component_fails(R p, R e, R size) { return std::fabs(p - e) > tolerance_by_width * size; }

void close_run(int row, int run_start, int last, int run)
{
    if (run_start < last)
        screen_fill_span(row, run_start, last, uint8_t(run));
    else
        screen_plot(run_start, row, uint8_t(run));
}

// One row of the finishing scan: four columns at a time, walking back where
// the count changed, the tail from the last column leftwards.
template <class Count>
void scan_row(int row, int px0, int px1, Count count)
{
    int run = count(px0);
    int run_start = px0;
    for (int k = px0 + 4; k < px1; k += 4) {
        const int ck = count(k);
        if (ck == run)
            continue;
        int i = k - 1;
        for (; i > k - 4; i--) {
            const int ci = count(i);
            if (ci == run)
                break;
            screen_plot(i, row, uint8_t(ci));
        }
        close_run(row, run_start, i, run);
        run_start = k;
        run = ck;
    }
    int i = px1 - 1;
    for (; run_start < i; i--) {
        const int ci = count(i);
        if (ci == run)
            break;
        screen_plot(i, row, uint8_t(ci));
    }
    close_run(row, run_start, i, run);
}

void finish(const DeepTile& t)
{
    tile_counters.finished++;
    if (t.px1 <= t.px0)
        return;
    const Fit<R> fit = tile_fit_of(t);
    const R dx = (t.x1 - t.x0) / R(t.px1 - t.px0);
    const R dy = (t.y1 - t.y0) / R(t.py1 - t.py0);
    for (int row = t.py0; row < t.py1; row++) {
        const R y = t.y0 + dy * R(row - t.py0);
        const Quad<R> im = tile_fit_im_row(fit, y);
        scan_row(row, t.px0, t.px1, [&](int column) {
            const R x = t.x0 + dx * R(column - t.px0);
            return deep_iterate_point(x, y, tile_fit_re(fit, x, y), tile_quad_at(im, x), t.n);
        });
    }
}

void finish_job(int index, void*) { finish(leaves[index]); }

void leaf(const DeepTile& t)
{
    // Order does not change a deep count: a full table is finished at once.
    if (gathering && leaf_count < leaf_capacity)
        leaves[leaf_count++] = t;
    else
        finish(t);
}

void fill_inside(const DeepTile& t)
{
    tile_counters.inside_fills++;
    for (int row = t.py0; row < t.py1; row++)
        screen_fill_span(row, t.px0, t.px1 - 1, 0);
}

void process(DeepTile t)
{
    tile_counters.processed++;
    if (max_iter < t.n) {
        fill_inside(t);
        return;
    }
    if (t.py1 - t.py0 <= tile_leaf_rows) {
        leaf(t);
        return;
    }
    R cx[orbits], cy[orbits];
    tile_positions(t, cx, cy);
    R re[orbits], im[orbits];
    for (int k = 0; k < samples; k++) {
        re[k] = t.z[k].re;
        im[k] = t.z[k].im;
    }
    {
        const Fit<R> f = tile_fit_of(t);
        for (int k = samples; k < orbits; k++) {
            re[k] = tile_fit_re(f, cx[k], cy[k]);
            im[k] = tile_fit_im(f, cx[k], cy[k]);
        }
    }
    const DeepPoint* const ref = deep_reference;
    const int64_t last = deep_reference_length - 1;
    const int64_t n_entry = t.n;
    int64_t n = t.n;
    // At the reference's end no orbit can step without rebasing.
    while (n < last) {
        DeepOrbit saved[samples];
        for (int k = 0; k < samples; k++)
            saved[k] = {re[k], im[k]};
        const R zr2 = ref[n].re + ref[n].re, zi2 = ref[n].im + ref[n].im;
        n++;
        tile_counters.steps++;
        bool escaped = false, rebases = n == last;
        for (int k = 0; k < orbits; k++) {
            // d' = (2Z + d) d + dc, and the full value for the tests.
            const R tr = zr2 + re[k], ti = zi2 + im[k];
            const R nr = (tr * re[k] - ti * im[k]) + cx[k];
            const R ni = (tr * im[k] + ti * re[k]) + cy[k];
            const R zr = ref[n].re + nr, zi = ref[n].im + ni;
            const R s = zr * zr + zi * zi;
            escaped |= s > 16;
            rebases |= s < nr * nr + ni * ni;
            re[k] = nr;
            im[k] = ni;
        }
        if (!escaped && n > max_iter) {
            fill_inside(t);
            return;
        }
        bool passed = !escaped && !rebases;
        if (passed) {
            for (int k = 0; k < samples; k++)
                t.z[k] = {re[k], im[k]};
            const Fit<R> f = tile_fit_of(t);
            for (int k = samples; k < orbits && passed; k++) {
                const R floor = (std::fabs(re[k]) + std::fabs(im[k])) * R(1.0 / 16);
                passed = !component_fails(tile_fit_re(f, cx[k], cy[k]), re[k],
                                          std::fmax(std::fabs(re[k]), floor)) &&
                         !component_fails(tile_fit_im(f, cx[k], cy[k]), im[k],
                                          std::fmax(std::fabs(im[k]), floor));
            }
        }
        if (!passed) {
            n--;
            for (int k = 0; k < samples; k++)
                t.z[k] = saved[k];
            break;
        }
    }
    t.n = int(n);
    if (t.n - n_entry > 9) {
        tile_counters.splits++;
        DeepTile child[4];
        deep_tile_children(t, child);
        for (const DeepTile& c : child)
            process(c);
    } else {
        leaf(t);
    }
}

} // namespace

void tile_render_deep()
{
    const DeepFrame& f = deep_frame;
    // z_1 = c: every sample's difference from Z_1 = C is its own position.
    const DeepTile root =
        tile_root<DeepTile>(f.minr, f.maxr, f.neg_maxi, f.neg_mini, screen.width, screen.height);
    // The banked frame's one bank register is the card's: it stays serial.
    gathering = screen.linear && vpc_cpu_count() > 1;
    if (gathering && leaf_capacity < leaves_below(screen.height)) {
        std::free(leaves);
        leaf_capacity = leaves_below(screen.height);
        leaves = static_cast<DeepTile*>(std::malloc(sizeof(DeepTile) * size_t(leaf_capacity)));
        if (!leaves)
            leaf_capacity = 0;
    }
    leaf_count = 0;
    process(root);
    if (gathering)
        vpc_run_jobs(leaf_count, finish_job, nullptr);
    gathering = false;
}
