#pragma once
// One tile's lockstep iteration, for a View held by doubles and for the deep
// view alike: the thirteen orbits advance together while the samples'
// interpolation predicts the test orbits; then the tile backs off one step
// and splits, or is finished. What differs between the two is the policy P:
//   P::Tile, P::Orbits (re and im of the thirteen orbits, and what a step needs)
//   P::defer(t), P::leaf(t), P::fill_inside(t), P::split(t): the walk's hooks
//   P::start(orbits, cx, cy): before the first step
//   P::can_step(n): whether an orbit at iteration number n may step at all
//   P::step(orbits, cx, cy, n): every orbit from n - 1 to n
//   P::jumps: whether the orbits may jump, all at once by one linear step:
//     P::jump_length(orbits, n): the longest from n that holds for every
//     orbit and ends by max_iter, 0 for none; P::jump(orbits, n, length)
//     takes it; after one that failed the test, the next is tried
//     P::jump_retry iterations on
//   P::fails(p, e, other): a test component p against the test orbit's e
//     (other: the orbit's other component)
#include <cstdint>

#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tile/tile_internal.h"

// How a lockstep step ended: an orbit escaped, or one can go no further in
// this tile (the deep view's rebase).
struct TileStepEnd {
    bool escaped, ends;
};

template <class P>
void tile_lockstep(typename P::Tile t)
{
    using R = decltype(t.x0);
    constexpr int samples = 9, orbits = tile_orbit_count;
    // A render stopped leaves its other tiles as they are.
    if (vpc_render_stop() || P::defer(t))
        return;
    tile_counters.processed++;
    if (max_iter < t.n) {
        P::fill_inside(t);
        return;
    }
    if (t.py1 - t.py0 <= tile_leaf_rows) {
        P::leaf(t);
        return;
    }

    R cx[orbits], cy[orbits];
    tile_positions(t, cx, cy);
    typename P::Orbits o;
    for (int k = 0; k < samples; k++) {
        o.re[k] = t.z[k].re;
        o.im[k] = t.z[k].im;
    }
    {
        const Fit<R> f = tile_fit_of(t);
        for (int k = samples; k < orbits; k++) {
            o.re[k] = tile_fit_re(f, cx[k], cy[k]);
            o.im[k] = tile_fit_im(f, cx[k], cy[k]);
        }
    }
    P::start(o, cx, cy);

    // Wide enough that the step number cannot overflow at max_iter = INT_MAX.
    const int64_t n_entry = t.n;
    int64_t n = t.n;
    // The advanced samples as a tile, fitted once for the four test points.
    // They pair up in columns (T0 T2, T1 T3) and rows (T0 T1, T2 T3): re's
    // quadratic down a column and im's across a row serve two points each.
    const auto interpolates = [&] {
        for (int k = 0; k < samples; k++)
            t.z[k] = {o.re[k], o.im[k]};
        const Fit<R> f = tile_fit_of(t);
        const Quad<R> down[2] = {tile_fit_re_column(f, cx[samples]),
                                 tile_fit_re_column(f, cx[samples + 1])};
        const Quad<R> across[2] = {tile_fit_im_row(f, cy[samples]), tile_fit_im_row(f, cy[samples + 2])};
        bool passed = true;
        for (int k = samples; k < orbits && passed; k++) {
            const int column = (k - samples) % 2, row = (k - samples) / 2;
            passed = !P::fails(tile_quad_at(down[column], cy[k]), o.re[k], o.im[k]) &&
                     !P::fails(tile_quad_at(across[row], cx[k]), o.im[k], o.re[k]);
        }
        return passed;
    };
    int64_t jump_from = n;
    while (P::can_step(n)) {
        if constexpr (P::jumps) {
            // The jump maps every orbit's difference by one affine map, and
            // the interpolation's errors with them: its end alone is tested.
            const int64_t length = n >= jump_from ? P::jump_length(o, n) : 0;
            if (length > 0) {
                const typename P::Orbits before = o;
                P::jump(o, n, length);
                if (interpolates()) {
                    n += length;
                    tile_counters.jumped += uint64_t(length);
                    continue;
                }
                o = before;
                for (int k = 0; k < samples; k++)
                    t.z[k] = {o.re[k], o.im[k]};
                jump_from = n + P::jump_retry;
            }
        }
        R saved_re[samples], saved_im[samples];
        for (int k = 0; k < samples; k++) {
            saved_re[k] = o.re[k];
            saved_im[k] = o.im[k];
        }
        n++;
        tile_counters.steps++;
        const TileStepEnd end = P::step(o, cx, cy, n);
        bool passed = !end.escaped;
        if (passed && n > max_iter) {
            P::fill_inside(t);
            return;
        }
        passed = passed && !end.ends && interpolates();
        if (!passed) {
            // Back off to the state before this step.
            n--;
            for (int k = 0; k < samples; k++)
                t.z[k] = {saved_re[k], saved_im[k]};
            break;
        }
    }
    t.n = int(n);
    if (t.n - n_entry > 9)
        P::split(t);
    else
        P::leaf(t);
}
