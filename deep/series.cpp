// The series' coefficients follow the reference: with d_1 = dc = radius u,
// d_{n+1} = 2 Z_n d_n + d_n^2 + dc gives, term by term,
//   a_1' = 2 Z_n a_1 + radius,   a_k' = 2 Z_n a_k + sum over i + j = k of a_i a_j,
// and for |u| <= 1 the remainder past the last term is bounded by
//   rho' = 2 |Z_n| rho + sum over i + j > terms of |a_i| |a_j| + 2 S rho + rho^2,
// S the sum of |a_k|.
#include "deep/series.h"

#include <cmath>

#include "deep/reference.h"
#include "kernel/kernel_core.h"

DeepSeries deep_series = {};

namespace {

using R = long double;
constexpr int K = deep_series_terms;

// |re + i im| from above and from below: the modulus to a rounding where its
// squares stay inside the exponent range, |re| + |im| and max(|re|, |im|)
// where they would not. A bound looser than the modulus (|re| + |im| is up
// to 1.41 times it) would let the remainder grow where the orbit contracts.
bool squares_fit(R re, R im)
{
    const R m = std::fmax(std::fabs(re), std::fabs(im));
    return m > 0x1p-8000L && m < 0x1p8000L;
}
R upper(R re, R im)
{
    return squares_fit(re, im) ? std::sqrt(re * re + im * im) * (1 + 0x1p-60L)
                               : std::fabs(re) + std::fabs(im);
}
R lower(R re, R im)
{
    return squares_fit(re, im) ? std::sqrt(re * re + im * im) * (1 - 0x1p-60L)
                               : std::fmax(std::fabs(re), std::fabs(im));
}

// The truncated terms may reach one rounding at the radius; the coefficients'
// own roundings, which the bound leaves out, add about 16 times that, as the
// kernel's iterations would.
constexpr R remainder_limit = 0x1p-64L;
// Inside radius 4 by a margin: the escape test at a block's end cannot pass.
constexpr R escape_margin = kernel_escape_radius * (1 - 0x1p-20L);

} // namespace

void deep_series_compute(long double radius)
{
    DeepSeries& s = deep_series;
    if (s.reference == deep_reference_generation && s.radius == radius)
        return;
    s = {};
    s.reference = deep_reference_generation;
    s.radius = radius;
    const DeepPoint* const ref = deep_reference;
    const int64_t last = deep_reference_length - 1;
    // The kernel's blocks end at 1 + 8 b; the series never passes the limit's.
    const int64_t end = std::min<int64_t>(last - 1, 1 + 8 * kernel_blocks(0));
    if (!(radius > 0) || !std::isfinite(radius))
        return;
    R ar[K] = {radius}, ai[K] = {0};
    R mag[K] = {radius}; // |a_k| from above
    R rho = 0;
    for (int64_t n = 1; n < end;) {
        const R zr2 = 2 * ref[n].re, zi2 = 2 * ref[n].im;
        R br[K], bi[K];
        R sum = 0, tail = 0;
        for (int k = 0; k < K; k++) {
            // Terms k = i + j + 1 (0-based) from a_i a_j; the rest go to the tail.
            R cr = zr2 * ar[k] - zi2 * ai[k], ci = zr2 * ai[k] + zi2 * ar[k];
            for (int i = 0; i < k; i++) {
                const int j = k - 1 - i;
                cr += ar[i] * ar[j] - ai[i] * ai[j];
                ci += ar[i] * ai[j] + ai[i] * ar[j];
            }
            br[k] = cr;
            bi[k] = ci;
            sum += mag[k];
            for (int j = K - 1 - k; j < K; j++)
                tail += mag[k] * mag[j];
        }
        br[0] += radius;
        rho = upper(zr2, zi2) * rho + tail + 2 * sum * rho + rho * rho;
        n++;
        R reach = rho;
        for (int k = 0; k < K; k++) {
            ar[k] = br[k];
            ai[k] = bi[k];
            mag[k] = upper(ar[k], ai[k]);
            reach += mag[k];
        }
        // Past one rounding, or where a pixel could escape or rebase
        // (|Z| > 2 |d| keeps |Z + d| above |d|), the kernel takes over.
        const bool holds = rho <= remainder_limit * lower(ar[0], ai[0]) &&
                           upper(ref[n].re, ref[n].im) + reach < escape_margin &&
                           lower(ref[n].re, ref[n].im) > 2 * reach;
        if (!holds)
            break;
        if ((n - 1) % 8 == 0) {
            s.skip = n - 1;
            for (int k = 0; k < K; k++) {
                s.re[k] = ar[k];
                s.im[k] = ai[k];
            }
        }
    }
}

bool deep_series_start(long double dcr, long double dci, long double* dr, long double* di)
{
    const DeepSeries& s = deep_series;
    if (s.skip == 0 || s.reference != deep_reference_generation)
        return false;
    const R ur = dcr / s.radius, ui = dci / s.radius;
    if (!(ur * ur + ui * ui <= 1))
        return false;
    R pr = s.re[K - 1], pi = s.im[K - 1];
    for (int k = K - 2; k >= 0; k--) {
        const R t = pr * ur - pi * ui + s.re[k];
        pi = pr * ui + pi * ur + s.im[k];
        pr = t;
    }
    *dr = pr * ur - pi * ui;
    *di = pr * ui + pi * ur;
    return true;
}
