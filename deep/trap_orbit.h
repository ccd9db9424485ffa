#pragma once
// The stop for a pixel caught by an attracting cycle while the reference
// escapes (the pixel inside a minibrot the reference leaves), for the lanes
// in doubles and the 80-bit kernel alike. The pixel's own state, index m
// and difference d, is carried as the kernels step it, their rebases
// included. At a rebase near 0 its difference is its full value z, against
// Z_0 = 0 exactly; when a disc around that z goes into itself by a later
// rebase, every later state stays in it, so the orbit never escapes: its
// count is the limit's, whatever the limit. The discs' radii are bounded
// from above (the product's first- and second-order terms and the
// roundings, each with margin), so a pixel that escapes is never taken for
// one that does not. Internal linkage: each build of the lanes keeps its
// own copy.
#include <cmath>
#include <cstdint>

namespace {

// |(x, y)| from above.
template <class Real>
inline Real modulus_above(Real x, Real y)
{
    return std::sqrt(x * x + y * y) * (1 + Real(0x1p-50));
}
// The same without a root, looser: for the roundings' terms.
template <class Real>
inline Real taxicab(Real x, Real y)
{
    return std::fabs(x) + std::fabs(y);
}

// The least radius of a disc, a share of its centre that covers the
// roundings the orbit has gathered.
constexpr double trap_floor = 0x1p-36;
// Discs tried: radii from trap_floor of the full value up by factors of 16
// to the value itself, all carried in one pass.
constexpr int trap_radii = 10;

// Whether the orbit whose difference at index m is d, with dc = (cr, ci),
// is trapped, looked for over q iterations past its first rebase near 0;
// *cost is the iterations the test took. ref(k) is Z_k as a pair, for k
// up to last; a reference settled on its period goes back `wrap` at last.
template <class Real, class Ref>
inline bool trapped_orbit(const Ref& ref, int64_t last, int64_t wrap, Real dr, Real di, int64_t m,
                          Real cr, Real ci, int64_t q, int64_t& cost)
{
    const Real dc = taxicab(cr, ci);
    Real r[trap_radii] = {}, rad[trap_radii] = {};
    Real br = dr, bi = di, or_ = 0, oi = 0;
    int64_t k = m, first = -1, n = 0;
    const auto spent = [&](bool trapped) {
        cost = n + 1;
        return trapped;
    };
    for (; first < 0 ? n < q : n < first + q; n++) {
        const auto [zr, zi] = ref(k);
        const Real tr = (zr + zr) + br, ti = (zi + zi) + bi;
        const Real nr = (tr * br - ti * bi) + cr;
        const Real ni = (tr * bi + ti * br) + ci;
        int64_t next = k + 1;
        const auto [next_r, next_i] = ref(next);
        const Real xr = next_r + nr, xi = next_i + ni;
        const Real s = xr * xr + xi * xi;
        const bool near = s < nr * nr + ni * ni;
        if (next == last && !near)
            next -= wrap;
        const bool rebase = near || next == last;
        if (first >= 0) {
            // |g(d + e) - g(d)| = |(2Z + 2d) e + e^2|, Z's rounding in the
            // slope; the centre's own roundings, and Z's, a few ulps of its
            // terms; at a rebase the sum's rounding and Z's.
            const Real slope = modulus_above(tr + br, ti + bi) + Real(0x1p-50) * taxicab(zr, zi);
            Real rounding = Real(0x1p-48) * ((taxicab(tr, ti) + taxicab(zr, zi)) * taxicab(br, bi) + dc);
            if (rebase)
                rounding += Real(0x1p-50) * (taxicab(xr, xi) + taxicab(next_r, next_i));
            for (int j = 0; j < trap_radii; j++)
                rad[j] = ((slope + rad[j]) * rad[j] + rounding) * (1 + Real(0x1p-50));
            if (!(rad[0] < Real(0x1p1000)))
                return spent(false);
        }
        if (!(s < Real(0x1p100)))
            return spent(false);
        if (!rebase) {
            br = nr;
            bi = ni;
            k = next;
            continue;
        }
        br = xr;
        bi = xi;
        k = 0;
        if (first >= 0) {
            const Real off = modulus_above(br - or_, bi - oi);
            for (int j = 0; j < trap_radii; j++)
                if (off + rad[j] <= r[j] * (1 - Real(0x1p-50)))
                    return spent(true);
        } else if (near) {
            first = n;
            or_ = br;
            oi = bi;
            const Real floor = Real(trap_floor) * (modulus_above(br, bi) + modulus_above(cr, ci));
            for (int j = 0; j < trap_radii; j++)
                r[j] = rad[j] = std::ldexp(floor, 4 * j);
        }
    }
    return spent(false);
}

} // namespace
