// The far kernel: differences rescaled by a per-orbit power of two, in the
// 80-bit kernel's blocks of eight with its rebases, wrap, steps, cycle test,
// escape test and count.
//
// While |d| < 2^deep_far_step_exponent and every reference point of a block
// is at least 2^deep_far_tiny_exponent, z = Z + d is Z to the bit, d^2 is
// below one rounding of 2 Z d and no pixel can rebase (|Z + d| > |d|): the
// block is eight plain steps W' = 2 Z W + U and its escape test reads |Z|^2.
// Any other block of a far orbit is done on FarComplex numbers, iteration by
// iteration, as the 80-bit kernel would at an unbounded exponent.
#include "deep/far.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "deep/deep_iteration.h"
#include "deep/deep_kernel.h"
#include "deep/far_number.h"
#include "deep/reference.h"
#include "deep/steps.h"
#include "kernel/kernel_core.h"
#include "kernel/paths.h"

int64_t deep_far_unit_exponent = 0;
thread_local int64_t deep_far_tile_exponent = 0;
const DeepFarPoint* deep_far_points = nullptr;
int64_t deep_far_point_count = 0;

namespace {

std::vector<DeepFarPoint> tiny;

bool below_tiny(mpfr_srcptr x)
{
    return mpfr_zero_p(x) || (mpfr_regular_p(x) && mpfr_get_exp(x) < deep_far_tiny_exponent);
}

long double mantissa(mpfr_srcptr x, long* e)
{
    if (!mpfr_regular_p(x)) {
        *e = 0;
        return 0;
    }
    return mpfr_get_ld_2exp(e, x, MPFR_RNDN);
}

// An 80-bit orbit's difference below this goes far again.
constexpr long double near_below = 0x1p-16000L;

// The mantissa W is kept within these powers of two between renewals.
constexpr int64_t w_range = 1024;

using R = long double;

struct Orbit {
    R wr, wi; // the difference: far, W (d = W 2^e); near, d itself
    R ur, ui; // dc: far, in units of 2^e; near, itself
    int64_t e;
    int64_t m;
    bool far;
    R upper, lower; // the bounds of max(|wr|, |wi|) that keep a far orbit far
};

struct Ref {
    const DeepPoint* z;
    int64_t last, p, p_start, wrap;
    const DeepFarPoint* tiny;
    int64_t tiny_count;
    int64_t cursor; // the first tiny point at or after m
};

void seek(Ref& r, int64_t m)
{
    const DeepFarPoint* at =
        std::lower_bound(r.tiny, r.tiny + r.tiny_count, m,
                         [](const DeepFarPoint& p, int64_t i) { return p.index < i; });
    r.cursor = at - r.tiny;
}

void advance(Ref& r, int64_t m)
{
    while (r.cursor < r.tiny_count && r.tiny[r.cursor].index < m)
        r.cursor++;
}

int64_t next_tiny(const Ref& r)
{
    return r.cursor < r.tiny_count ? r.tiny[r.cursor].index : INT64_MAX;
}

// Z_k as a FarComplex; cursor at or before k's tiny point.
FarComplex point(Ref& r, int64_t k)
{
    advance(r, k);
    if (r.cursor < r.tiny_count && r.tiny[r.cursor].index == k)
        return {r.tiny[r.cursor].re, r.tiny[r.cursor].im, r.tiny[r.cursor].e};
    return far_normalised(r.z[k].re, r.z[k].im, 0);
}

// Renews W's exponent, or ends the far part once |d| is in the 80-bit range.
void settle(Orbit& o, const FarComplex& dc)
{
    const FarComplex d = far_normalised(o.wr, o.wi, o.e);
    if (far_zero(d) || d.e >= deep_far_step_exponent) {
        o.far = false;
        o.wr = far_scale(d.re, d.e);
        o.wi = far_scale(d.im, d.e);
        o.ur = far_scale(dc.re, dc.e);
        o.ui = far_scale(dc.im, dc.e);
        return;
    }
    o.wr = d.re;
    o.wi = d.im;
    o.e = d.e;
    o.ur = far_scale(dc.re, dc.e - d.e);
    o.ui = far_scale(dc.im, dc.e - d.e);
    const int64_t room = std::min<int64_t>(w_range, deep_far_step_exponent - d.e);
    o.upper = std::scalbn(R(1), int(room));
    o.lower = std::scalbn(R(1), int(-w_range));
}

// The far orbit's bilinear steps: d = W 2^e below every positive radius
// rounds to 0 or a subnormal, which compares as it should.
int64_t far_steps(Orbit& o, Ref& r, const FarComplex& dc)
{
    int64_t blocks = 0;
    for (;;) {
        const R size = far_scale(std::fabs(o.wr) + std::fabs(o.wi), o.e);
        if (!(size < deep_steps.widest))
            return blocks;
        int j = deep_steps_top_level(o.m);
        if (j < 0)
            return blocks;
        for (; j >= 0; j--) {
            const DeepStep& s = deep_steps_entry(o.m, j);
            if (size < s.radius) {
                const R nr = (s.ar * o.wr - s.ai * o.wi) + (s.br * o.ur - s.bi * o.ui);
                const R ni = (s.ar * o.wi + s.ai * o.wr) + (s.br * o.ui + s.bi * o.ur);
                if (!std::isfinite(nr) || !std::isfinite(ni))
                    return blocks;
                o.wr = nr;
                o.wi = ni;
                const int64_t length = deep_step_shortest << j;
                o.m += length;
                blocks += length / 8;
                deep_steps_skipped += uint64_t(length);
                settle(o, dc);
                advance(r, o.m);
                if (!o.far)
                    return blocks;
                break;
            }
        }
        if (j < 0)
            return blocks;
    }
}

// Eight iterations of a far orbit that stays far from every small point.
R far_block(Orbit& o, const Ref& r)
{
    const DeepPoint* const z = r.z;
    R wr = o.wr, wi = o.wi;
    int64_t m = o.m;
    for (int k = 0; k < 8; k++) {
        const R tr = z[m].re + z[m].re, ti = z[m].im + z[m].im;
        const R nr = (tr * wr - ti * wi) + o.ur;
        const R ni = (tr * wi + ti * wr) + o.ui;
        wr = nr;
        wi = ni;
        m++;
    }
    o.wr = wr;
    o.wi = wi;
    o.m = m;
    return z[m].re * z[m].re + z[m].im * z[m].im;
}

// Iterations on FarComplex numbers from d at index *m; true in *end_rebase
// when the reference's end made the orbit start again. |z|^2 at the last.
R exact_iterations(FarComplex& d, int64_t& m, Ref& r, const FarComplex& dc, bool* end_rebase, int iterations)
{
    R s = 0;
    for (int k = 0; k < iterations; k++) {
        const FarComplex zm = point(r, m);
        const FarComplex n = far_add(far_mul(far_add(far_add(zm, zm), d), d), dc);
        m++;
        const FarComplex z = far_add(point(r, m), n);
        s = far_norm(z);
        const bool near_zero = far_smaller(z, n);
        if (m == r.last && !near_zero) {
            m -= r.wrap;
            seek(r, m);
        }
        if (near_zero || m == r.last) {
            *end_rebase |= !near_zero;
            d = z;
            m = 0;
            seek(r, 0);
        } else {
            d = n;
        }
    }
    return s;
}

Ref reference_now()
{
    Ref r = {deep_reference,
             deep_reference_length - 1,
             deep_reference_period,
             deep_reference_period_start,
             0,
             deep_far_points,
             deep_far_point_count,
             0};
    r.wrap = r.p ? (r.last - r.p_start) / r.p * r.p : 0;
    return r;
}

// Eight iterations (or the rest of a block) on FarComplex numbers.
R exact_block(Orbit& o, Ref& r, const FarComplex& dc, bool* end_rebase, int iterations = 8)
{
    FarComplex d = far_normalised(o.wr, o.wi, o.e);
    const R s = exact_iterations(d, o.m, r, dc, end_rebase, iterations);
    o.wr = d.re;
    o.wi = d.im;
    o.e = d.e;
    settle(o, dc);
    return s;
}

// Eight iterations of the 80-bit kernel, its operations in its order; fewer
// (*done) where the next difference would come below 2^-16000 (the orbit
// passing near 0), where it could leave the 80-bit range and dc, dropped
// here, could count: that iteration goes on FarComplex numbers.
R near_block(Orbit& o, const Ref& r, bool* end_rebase, int* done)
{
    const DeepPoint* const ref = r.z;
    R dr = o.wr, di = o.wi, s = 0;
    int64_t m = o.m;
    R zr = ref[m].re + dr, zi = ref[m].im + di;
    const auto re = [ref](int64_t k) { return ref[k].re; };
    const auto im = [ref](int64_t k) { return ref[k].im; };
    for (int k = 0; k < 8; k++) {
        R nr, ni;
        deep_iteration_difference(re, im, zr, zi, dr, di, m, o.ur, o.ui, nr, ni);
        if (!(std::fabs(nr) + std::fabs(ni) >= near_below)) {
            *done = k;
            break;
        }
        *end_rebase |= deep_iteration_advance(re, im, nr, ni, m, r.last, r.wrap, zr, zi, dr, di, s) ==
                       DeepRebase::end;
    }
    o.wr = dr;
    o.wi = di;
    o.m = m;
    return s;
}

KernelOutcome run(Orbit& o, Ref& r, const FarComplex& dc, bool cycle_test, int64_t blocks)
{
    const bool steps = deep_steps_ready();
    R saved_r = o.wr, saved_i = o.wi;
    int64_t saved_e = o.e, saved_m = o.m;
    bool saved_far = o.far;
    int64_t period = 8, countdown = 8;
    int64_t n = blocks;
    for (;;) {
        if (steps) {
            int64_t crossed = 0;
            if (o.far) {
                crossed = far_steps(o, r, dc);
            } else {
                crossed = deep_steps_take(o.m, o.wr, o.wi, o.ur, o.ui);
                advance(r, o.m);
            }
            if (crossed >= n)
                return {KernelEnd::limit, blocks, 0};
            n -= crossed;
        }
        bool end_rebase = false;
        R s = 0;
        if (!o.far) {
            int done = 8;
            s = near_block(o, r, &end_rebase, &done);
            const R a = std::fmax(std::fabs(o.wr), std::fabs(o.wi));
            if (done < 8 || (a < near_below && a != 0)) {
                // Plain values are FarComplex mantissas at exponent 0.
                o.far = true;
                o.e = 0;
                seek(r, o.m);
                if (done < 8)
                    s = exact_block(o, r, dc, &end_rebase, 8 - done);
                else
                    settle(o, dc);
            }
        } else if (o.m + 8 < r.last && next_tiny(r) > o.m + 8) {
            s = far_block(o, r);
            const R a = std::fmax(std::fabs(o.wr), std::fabs(o.wi));
            if (!(a < o.upper && a >= o.lower))
                settle(o, dc);
        } else {
            s = exact_block(o, r, dc, &end_rebase);
        }
        if (cycle_test) {
            // The same state, or the same difference whole periods on along
            // a settled reference (80-bit orbits only): the arithmetic repeats.
            if (o.wr == saved_r && o.wi == saved_i && o.far == saved_far && (!o.far || o.e == saved_e) &&
                (o.m == saved_m || (!o.far && r.p && render_paths.period_stop && o.m >= r.p_start &&
                                    saved_m >= r.p_start && (o.m - saved_m) % r.p == 0)))
                return {KernelEnd::cycle, blocks - n + 1, 0};
            countdown -= 8;
            if (countdown <= 0 || end_rebase) {
                period = end_rebase ? 8 : 2 * period;
                saved_r = o.wr;
                saved_i = o.wi;
                saved_e = o.e;
                saved_m = o.m;
                saved_far = o.far;
                countdown = period;
            }
        }
        if (std::bit_cast<uint32_t>(float(s)) >= kernel_escape_bits)
            return {KernelEnd::escaped, blocks - n + 1, s};
        if (--n == 0)
            return {KernelEnd::limit, blocks, 0};
    }
}

} // namespace

void deep_far_reference_begin()
{
    tiny.clear();
    deep_far_points = nullptr;
    deep_far_point_count = 0;
}

void deep_far_reference_note(int64_t index, mpfr_srcptr re, mpfr_srcptr im)
{
    if (!below_tiny(re) || !below_tiny(im))
        return;
    long er = 0, ei = 0;
    const R mr = mantissa(re, &er), mi = mantissa(im, &ei);
    const long e = mr == 0 ? ei : mi == 0 ? er : std::max(er, ei);
    const FarComplex z = far_normalised(far_scale(mr, er - e), far_scale(mi, ei - e), e);
    tiny.push_back({index, z.re, z.im, z.e});
    deep_far_points = tiny.data();
    deep_far_point_count = int64_t(tiny.size());
}

long double deep_far_block(FarComplex& d, int64_t& m, const FarComplex& dc)
{
    Ref r = reference_now();
    bool end_rebase = false;
    // Within the 80-bit range, the 80-bit kernel's block, as far as it holds.
    if (far_zero(d) || d.e >= deep_far_step_exponent) {
        Orbit o = {far_scale(d.re, d.e),
                   far_scale(d.im, d.e),
                   far_scale(dc.re, dc.e),
                   far_scale(dc.im, dc.e),
                   0,
                   m,
                   false,
                   0,
                   0};
        int done = 8;
        const R s = near_block(o, r, &end_rebase, &done);
        d = far_normalised(o.wr, o.wi, 0);
        m = o.m;
        if (done == 8)
            return s;
        seek(r, m);
        return exact_iterations(d, m, r, dc, &end_rebase, 8 - done);
    }
    seek(r, m);
    return exact_iterations(d, m, r, dc, &end_rebase, 8);
}

FarComplex deep_far_reference_point(int64_t k)
{
    Ref r = reference_now();
    seek(r, k);
    return point(r, k);
}

int64_t deep_far_next_tiny(int64_t m)
{
    const DeepFarPoint* end = deep_far_points + deep_far_point_count;
    const DeepFarPoint* at = std::lower_bound(
        deep_far_points, end, m, [](const DeepFarPoint& p, int64_t i) { return p.index < i; });
    return at == end ? INT64_MAX : at->index;
}

KernelEnd deep_far_run(long double dcr, long double dci, long double dzr, long double dzi,
                       int64_t dz_exponent, int start, bool cycle_test, int* count, int64_t* blocks_done)
{
    *count = 0;
    *blocks_done = 0;
    const int64_t blocks = kernel_blocks(start);
    if (blocks <= 0)
        return KernelEnd::limit;
    const int64_t unit = deep_far_unit_exponent;
    const FarComplex dc = far_normalised(dcr, dci, unit);
    Ref r = reference_now();
    Orbit o = {dzr, dzi, 0, 0, dz_exponent, start == 0 ? 1 : start, true, 0, 0};
    // An orbit handed over at the reference's last point carries on from its full value.
    if (o.m >= r.last && r.wrap) {
        o.m -= (o.m - r.p_start) / r.p * r.p;
    } else if (o.m >= r.last) {
        seek(r, r.last);
        const FarComplex z = far_add(point(r, r.last), far_normalised(dzr, dzi, dz_exponent));
        o.wr = z.re;
        o.wi = z.im;
        o.e = z.e;
        o.m = 0;
    }
    seek(r, o.m);
    settle(o, dc);
    const KernelOutcome out = run(o, r, dc, cycle_test, blocks);
    *blocks_done = out.blocks_done;
    if (out.end == KernelEnd::escaped)
        *count = kernel_escape_count(start, out.blocks_done, out.s);
    return out.end;
}

int deep_far_iterate_point(long double dcr, long double dci, long double dzr, long double dzi,
                           int64_t dz_exponent, int start)
{
    DeepJob j = {dcr, dci, dzr, dzi, start, inside_hint, KernelEnd::limit, 0, 0};
    int64_t blocks = 0;
    j.end = deep_far_run(dcr, dci, dzr, dzi, dz_exponent, start, j.hint != 0, &j.count, &blocks);
    j.blocks = int(blocks);
    // The hint and the counters as the 80-bit kernel's call leaves them.
    deep_accept(j);
    return j.count;
}
