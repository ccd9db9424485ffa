// The table of bilinear steps. A single iteration from k, d_{k+1} = 2 Z_k d_k
// + dc with d_k^2 dropped, holds for |d_k| up to
//   r_k = min(eps |2 Z_k|, (room_{k+1} - |dc|) / |2 Z_k|),
//   room_{k+1} = min(|Z_{k+1}| / 2, margin - |Z_{k+1}|),
// the first for the rounding (eps 2^-64 for the 80-bit kernel, its own for
// the lanes in doubles), the second so that d_{k+1} neither rebases nor
// escapes. A step (A1, B1, r1) then (A2, B2, r2) holds for
//   |d| < min(r1, (r2 - |B1| |dc|) / |A1|),
// since |d_mid| <= |A1| |d| + |B1| |dc|. Every bound is taken from above
// (magnitudes) or below (radii) with a slack for the roundings of A and B.
#include "deep/steps.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "deep/wide.h"
#include "deep/wide_tables.h"
#include "kernel/kernel.h"

DeepSteps deep_steps = {};
DeepSteps deep_steps_wide = {};
thread_local uint64_t deep_steps_skipped = 0;

namespace {

using R = long double;

struct Storage {
    DeepStep* at = nullptr;
    int64_t allocated = 0;
};
Storage storage, storage_wide;
// Inside the escape radius by the series' margin: the escape test cannot pass.
constexpr R escape_margin = kernel_escape_radius * (1 - 0x1p-20L);
// For the roundings of A, B and the bounds themselves.
constexpr R slack = 1 - 0x1p-40L;

R modulus(R re, R im)
{
    const R m = std::fmax(std::fabs(re), std::fabs(im));
    if (m == 0)
        return 0;
    // Scaled, so that the squares stay inside the exponent range.
    const R x = re / m, y = im / m;
    return m * std::sqrt(x * x + y * y);
}
R upper(R re, R im) { return modulus(re, im) * (1 + 0x1p-60L); }
R lower(R re, R im) { return modulus(re, im) * (1 - 0x1p-60L); }

// Radius of |d_k| for the single iteration from k.
R single_radius(const DeepPoint* ref, int64_t k, R dc, R rounding)
{
    const R a_hi = 2 * upper(ref[k].re, ref[k].im), a_lo = 2 * lower(ref[k].re, ref[k].im);
    const R next_hi = upper(ref[k + 1].re, ref[k + 1].im);
    const R room = std::fmin(lower(ref[k + 1].re, ref[k + 1].im) / 2, escape_margin - next_hi);
    const R r = std::fmin(rounding * a_lo, (room - dc) / (a_hi * (1 + 0x1p-40L)));
    return r > 0 ? r * slack : 0;
}

// Radius of the step (A1, B1, r1) followed by one with radius r2.
R merged_radius(R r1, R a1, R b1, R r2, R dc)
{
    const R r = (r2 - b1 * dc) / a1;
    if (!(r > 0) || !(r1 > 0))
        return 0;
    return std::fmin(r1, r * slack);
}

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Entries of level j over indices below `end`.
int64_t level_entries(int j, int64_t end) { return 8 * (((end >> 3) >> (j + 2)) + 1); }

// The table for differences kept to `rounding` of their products.
void build(DeepSteps& t, Storage& st, long double dc_radius, R rounding)
{
    if (t.reference == deep_reference_generation && t.dc_radius == dc_radius && t.levels > 0)
        return;
    const double started = now();
    t = {};
    t.reference = deep_reference_generation;
    t.dc_radius = dc_radius;
    const DeepPoint* const ref = deep_reference;
    // A step lands at most on last - 1: the kernel's last index rebases or wraps.
    const int64_t end = deep_reference_length - 2;
    if (!ref || end < 1 + deep_step_shortest || !(dc_radius >= 0) || !std::isfinite(dc_radius))
        return;
    int levels = 0;
    int64_t entries = 0;
    while (levels < 48 && (deep_step_shortest << levels) < end) {
        entries += level_entries(levels, end);
        levels++;
    }
    if (entries > st.allocated) {
        std::free(st.at);
        st.at = static_cast<DeepStep*>(std::malloc(size_t(entries) * sizeof(DeepStep)));
        st.allocated = st.at ? entries : 0;
        if (!st.at)
            return;
    }
    const R dc = dc_radius;
    DeepStep* at = st.at;
    for (int j = 0; j < levels; j++) {
        t.level[j] = at;
        const int64_t count = level_entries(j, end), length = deep_step_shortest << j;
        for (int64_t e = 0; e < count; e++) {
            const int64_t m = ((e >> 3) << (j + 5)) + (e & 7);
            DeepStep& s = at[e];
            s = {1, 0, 0, 0, 0};
            if (m < 1 || m + length > end)
                continue;
            if (j == 0) {
                R ar = 1, ai = 0, br = 0, bi = 0, a_hi = 1, b_hi = 0, r = INFINITY;
                for (int64_t k = m; k < m + length; k++) {
                    r = merged_radius(r, a_hi, b_hi, single_radius(ref, k, dc, rounding), dc);
                    const R zr = 2 * ref[k].re, zi = 2 * ref[k].im,
                            z_hi = 2 * upper(ref[k].re, ref[k].im);
                    const R nr = zr * ar - zi * ai;
                    ai = zr * ai + zi * ar;
                    ar = nr;
                    const R mr = zr * br - zi * bi + 1;
                    bi = zr * bi + zi * br;
                    br = mr;
                    a_hi *= z_hi * (1 + 0x1p-60L);
                    b_hi = (z_hi * b_hi + 1) * (1 + 0x1p-60L);
                }
                s = {ar, ai, br, bi, r};
            } else {
                // Two steps of the level below, the second half way on.
                const DeepStep* below = t.level[j - 1];
                const DeepStep& p = below[((e >> 3) << 4) | (e & 7)];
                const DeepStep& q = below[(((e >> 3) << 4) + 8) | (e & 7)];
                const R r = merged_radius(p.radius, upper(p.ar, p.ai), upper(p.br, p.bi), q.radius, dc);
                s.ar = q.ar * p.ar - q.ai * p.ai;
                s.ai = q.ar * p.ai + q.ai * p.ar;
                s.br = (q.ar * p.br - q.ai * p.bi) + q.br;
                s.bi = (q.ar * p.bi + q.ai * p.br) + q.bi;
                s.radius = std::isfinite(s.ar) && std::isfinite(s.ai) && std::isfinite(s.br) &&
                                   std::isfinite(s.bi)
                               ? r
                               : 0;
            }
        }
        at += count;
    }
    t.widest = 0;
    for (int64_t e = 0; e < entries; e++)
        t.widest = std::fmax(t.widest, st.at[e].radius);
    t.levels = levels;
    t.entries = entries;
    t.seconds = now() - started;
}

} // namespace

int64_t deep_steps_bytes() { return deep_steps.entries * int64_t(sizeof(DeepStep)); }

int64_t deep_steps_bytes_for(int64_t length, bool for_lanes)
{
    const int64_t end = length - 2;
    int64_t entries = 0;
    for (int levels = 0; levels < 48 && (deep_step_shortest << levels) < end; levels++)
        entries += level_entries(levels, end);
    const int64_t table = entries * int64_t(sizeof(DeepStep));
    if (!for_lanes)
        return table;
    // The lanes' own table, and it and the orbit again in doubles.
    return 2 * table + entries * int64_t(sizeof(DeepWideStep)) + 2 * length * int64_t(sizeof(double));
}

void deep_steps_compute(long double dc_radius, bool for_lanes)
{
    build(deep_steps, storage, dc_radius, 0x1p-64L);
    if (for_lanes)
        build(deep_steps_wide, storage_wide, dc_radius, deep_wide_step_rounding);
}
