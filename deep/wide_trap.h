#pragma once
// The lanes' stop for pixels caught by an attracting cycle. Along a settled
// reference of period p the map from a difference at index m to the one p
// iterations on is the same every period: g(d) = the p steps of
// d' = (2Z + d) d + dc. When a disc around the pixel's difference goes into
// itself under g, every later state stays in that disc, so the orbit never
// escapes: its count is the limit's, whatever the limit. The disc is carried
// through the p steps with a radius bounded from above (the product's
// first- and second-order terms and the roundings, each with margin), so a
// pixel that escapes is never taken for one that does not. A reference that
// escapes has no period to follow: there the pixel's own orbit is carried
// from one of its rebases near 0, where its difference is its full value,
// to a later one (wide_trapped_orbit).
#include <cmath>
#include <cstdint>
#include <utility>

#include "deep/trap_orbit.h"
#include "deep/wide_tables.h"

namespace {

// A disc whose radius is the centre's expected distance from the cycle,
// 1 / (1 - |g'|) times its move over one period, and at least trap_floor
// of the centre (deep/trap_orbit.h).
constexpr double trap_margin = 4;
// Multipliers this close to 1 need discs too wide for the test to hold.
constexpr double trap_multiplier = 1 - 0x1p-12;

// Whether the orbit with difference (dr, di) at index m, at least the
// reference's period_start, is trapped.
inline bool wide_trapped(const DeepWideTables& t, double dr, double di, int64_t m, double cr, double ci)
{
    const int64_t p = t.period;
    const auto next = [&](int64_t k) { return k + 1 == t.last ? k + 1 - t.wrap : k + 1; };
    // The centre over one period, and g' = the product of 2 (Z + d).
    double xr = dr, xi = di, lr = 1, li = 0;
    int64_t k = m;
    for (int64_t j = 0; j < p; j++, k = next(k)) {
        const double zr = t.re[k], zi = t.im[k];
        const double gr = 2 * (zr + xr), gi = 2 * (zi + xi);
        const double nlr = lr * gr - li * gi;
        li = lr * gi + li * gr;
        lr = nlr;
        const double tr = (zr + zr) + xr, ti = (zi + zi) + xi;
        const double nr = (tr * xr - ti * xi) + cr;
        xi = (tr * xi + ti * xr) + ci;
        xr = nr;
    }
    const double multiplier = modulus_above(lr, li);
    if (!(multiplier < trap_multiplier) || !std::isfinite(xr) || !std::isfinite(xi))
        return false;
    const double size = modulus_above(dr, di) + modulus_above(cr, ci);
    const double r =
        std::fmax(trap_margin * modulus_above(xr - dr, xi - di) / (1 - multiplier), trap_floor * size);
    // The disc over the same period.
    double br = dr, bi = di, rad = r;
    k = m;
    for (int64_t j = 0; j < p; j++, k = next(k)) {
        const double zr = t.re[k], zi = t.im[k];
        const double tr = (zr + zr) + br, ti = (zi + zi) + bi;
        const double d = modulus_above(br, bi);
        // |g(d + e) - g(d)| = |(2Z + 2d) e + e^2|; the centre's own
        // roundings, and Z's as a double, a few ulps of its terms.
        const double slope = modulus_above(tr + br, ti + bi) + 0x1p-50 * taxicab(zr, zi);
        const double rounding =
            0x1p-48 * ((modulus_above(tr, ti) + modulus_above(zr, zi)) * d + modulus_above(cr, ci));
        rad = ((slope + rad) * rad + rounding) * (1 + 0x1p-50);
        const double nr = (tr * br - ti * bi) + cr;
        bi = (tr * bi + ti * br) + ci;
        br = nr;
        if (!(rad < 0x1p1000))
            return false;
    }
    return modulus_above(br - dr, bi - di) + rad <= r * (1 - 0x1p-50);
}

// A failed test on the pixel's own orbit waits this many times its own
// length: a step of it costs several of a lane's.
constexpr int64_t trap_pause = 32;

// Along a reference that escapes, the pixel's own orbit (deep/trap_orbit.h).
inline bool wide_trapped_orbit(const DeepWideTables& t, double dr, double di, int64_t m, double cr,
                               double ci, int64_t q, int64_t& cost)
{
    return trapped_orbit<double>(
        [&](int64_t k) {
            return std::pair{t.re[k], t.im[k]};
        },
        t.last, t.wrap, dr, di, m, cr, ci, q, cost);
}

} // namespace
