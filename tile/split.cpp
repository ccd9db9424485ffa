// A tile that gained ten or more lockstep steps splits into four quarters that
// start from its samples instead of from scratch: the children, which each
// policy's split walks on in its own file.
#include <type_traits>

#include "tile/deep_tile.h"
#include "tile/tile_internal.h"

namespace {

// Both components of the quadratic through three samples along one line.
template <class O, class R>
O along(R t0, R t1, R t2, const O& a, const O& b, const O& c, R t)
{
    return {tile_quad_at(tile_quad(t0, t1, t2, a.re, b.re, c.re), t),
            tile_quad_at(tile_quad(t0, t1, t2, a.im, b.im, c.im), t)};
}

template <class T, class R, class O>
T child_of(const T& p, R x0, R x1, R y0, R y1, int px0, int px1, int py0, int py1, const O (&z)[9])
{
    T c;
    c.x0 = x0;
    c.x1 = x1;
    c.y0 = y0;
    c.y1 = y1;
    c.px0 = px0;
    c.px1 = px1;
    c.py0 = py0;
    c.py1 = py1;
    for (int k = 0; k < 9; k++)
        c.z[k] = z[k];
    c.n = p.n;
    return c;
}

// The four children of either kind of tile: doubles, or the deep view's
// differences.
template <class T>
void children_of(const T& p, T child[4])
{
    using R = decltype(p.x0);
    using O = std::remove_cvref_t<decltype(p.z[0])>;
    const int pxm = (p.px0 + p.px1) >> 1;
    const int pym = (p.py0 + p.py1) >> 1;
    const Lines<R> l = tile_lines(p);
    const O* z = p.z;

    // Each value on a line two children share is computed once, so their
    // common edge starts identical in both.
    auto row = [&](int a, int b, int c, R x) { return along(p.x0, l.xm, p.x1, z[a], z[b], z[c], x); };
    auto col = [&](int a, int b, int c, R y) { return along(p.y0, l.ym, p.y1, z[a], z[b], z[c], y); };
    // The centres, biquadratic: re rows first, im columns first.
    auto interpolated = [&](R x, R y) {
        const Fit<R> f = tile_fit_of(p);
        return O{tile_fit_re(f, x, y), tile_fit_im(f, x, y)};
    };
    const O top_q1 = row(0, 4, 1, l.xq1), top_q3 = row(0, 4, 1, l.xq3);
    const O mid_q1 = row(5, 8, 6, l.xq1), mid_q3 = row(5, 8, 6, l.xq3);
    const O bottom_q1 = row(2, 7, 3, l.xq1), bottom_q3 = row(2, 7, 3, l.xq3);
    const O left_q1 = col(0, 5, 2, l.yq1), left_q3 = col(0, 5, 2, l.yq3);
    const O centre_q1 = col(4, 8, 7, l.yq1), centre_q3 = col(4, 8, 7, l.yq3);
    const O right_q1 = col(1, 6, 3, l.yq1), right_q3 = col(1, 6, 3, l.yq3);

    const O c1[9] = {
        z[0], z[4], z[5], z[8], top_q1, left_q1, centre_q1, mid_q1, interpolated(l.xq1, l.yq1)};
    const O c2[9] = {
        z[4], z[1], z[8], z[6], top_q3, centre_q1, right_q1, mid_q3, interpolated(l.xq3, l.yq1)};
    const O c3[9] = {
        z[5], z[8], z[2], z[7], mid_q1, left_q3, centre_q3, bottom_q1, interpolated(l.xq1, l.yq3)};
    const O c4[9] = {
        z[8], z[6], z[7], z[3], mid_q3, centre_q3, right_q3, bottom_q3, interpolated(l.xq3, l.yq3)};

    child[0] = child_of(p, p.x0, l.xm, p.y0, l.ym, p.px0, pxm, p.py0, pym, c1);
    child[1] = child_of(p, l.xm, p.x1, p.y0, l.ym, pxm, p.px1, p.py0, pym, c2);
    child[2] = child_of(p, p.x0, l.xm, l.ym, p.y1, p.px0, pxm, pym, p.py1, c3);
    child[3] = child_of(p, l.xm, p.x1, l.ym, p.y1, pxm, p.px1, pym, p.py1, c4);
}

} // namespace

void tile_children(const Tile& p, Tile child[4]) { children_of(p, child); }

void deep_tile_children(const DeepTile& p, DeepTile child[4]) { children_of(p, child); }
