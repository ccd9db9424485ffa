// The deep kernel as traceview calls it, against brute force in MPFR, on
// views at depths 2^60 to 2^5000, among them views that break plain
// perturbation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "deep/deep_kernel.h"
#include "deep/reference.h"
#include "deep/series.h"
#include "deep/steps.h"
#include "kernel/kernel.h"
#include "tests/deep/brute.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tests/support/paths_kept.h"
#include "tests/support/traced.h"
#include "tests/support/view_kept.h"
#include "trace/trace.h"
#include "trace/trace_state.h"
#include "view/deep_view.h"

namespace {

PlainScreen frame;

using Sized = DeepSized;
constexpr const auto& cases = deep_table;

TEST(DeepTrace, AgainstBruteForce)
{
    const ViewKept kept;
    for (const Sized& s : cases) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        const std::vector<int> deep = traced(frame, s.width, s.height);
        const std::vector<int> brute = brute_picture(s.width, s.height);
        const Agreement a = agreement(deep, brute, s.width, s.height);
        int lo = 1 << 30, hi = 0;
        for (int c : brute) {
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        long double nearest = 1e30L;
        for (int64_t k = 1; k < deep_reference_length; k++) {
            const DeepPoint& z = deep_reference[k];
            nearest = std::min(nearest, z.re * z.re + z.im * z.im);
        }
        std::printf("%-42s %5.1f %% equal, largest patch %d, counts %d to %d, reference %lld long, "
                    "nearest 0 at |Z|^2 = %.2Lg\n",
                    s.c.what, 100 * a.equal, a.largest_patch, lo, hi,
                    (long long)deep_reference_length, nearest);
        EXPECT_GE(a.equal, 0.995) << s.c.what;
        EXPECT_LE(a.largest_patch, 16) << s.c.what;
        // A view of one colour would prove nothing.
        EXPECT_GT(hi - lo, 4) << s.c.what;
    }
}

// Counts of every pixel of the current deep view by the kernel as traceview
// calls it, with the series or without it.
std::vector<int> grid_counts(int width, int height, bool series)
{
    const DeepSeries kept = deep_series;
    if (!series)
        deep_series.skip = 0;
    const DeepFrame& f = deep_frame;
    std::vector<int> counts;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            counts.push_back(deep_iterate_point(f.minr + f.step_r_ld * x, f.neg_maxi + f.step_i_ld * y));
    deep_series = kept;
    return counts;
}

// The series stands for the kernel's first blocks: at its end a pixel's
// difference is the one iterating gives, to a few roundings at the radius,
// at the corners, the centre and between. It changes a count no more than
// any rounding does (a chaotic orbit can flip), and it serves every view of
// the table; dc outside the radius and a reference it was not made from get
// no start.
TEST(DeepTrace, SeriesStartsWhereIteratingWouldBe)
{
    const ViewKept kept;
    size_t served = 0;
    for (const Sized& s : cases) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        plain_screen_open(frame, s.width, s.height);
        view_derive_steps();
        const DeepSeries& series = deep_series;
        std::printf("%-42s the series does %lld of %lld reference points\n", s.c.what,
                    (long long)series.skip, (long long)deep_reference_length);
        EXPECT_EQ(series.skip % 8, 0) << s.c.what;
        if (series.skip == 0)
            continue;
        served++;
        const DeepFrame& f = deep_frame;
        const long double scale = std::fabs(series.re[0]) + std::fabs(series.im[0]);
        for (int k = 0; k <= 20; k++) {
            // A 5 x 4 grid from corner to corner, then a point beside the centre.
            const long double dcr = k < 20 ? f.minr + (f.maxr - f.minr) * (k % 5) / 4 : f.maxr / 1024;
            const long double dci =
                k < 20 ? f.neg_maxi + (f.neg_mini - f.neg_maxi) * (k / 5) / 3 : f.neg_mini / 1024;
            long double dr = dcr, di = dci;
            for (int64_t m = 1; m <= series.skip; m++) {
                const long double tr = 2 * deep_reference[m].re + dr, ti = 2 * deep_reference[m].im + di;
                const long double nr = (tr * dr - ti * di) + dcr;
                di = (tr * di + ti * dr) + dci;
                dr = nr;
            }
            long double sr = 0, si = 0;
            ASSERT_TRUE(deep_series_start(dcr, dci, &sr, &si)) << s.c.what << " point " << k;
            EXPECT_LE(std::fabs(sr - dr) + std::fabs(si - di), 0x1p-54L * scale)
                << s.c.what << " point " << k;
        }
        const Agreement a = agreement(grid_counts(s.width, s.height, true),
                                      grid_counts(s.width, s.height, false), s.width, s.height);
        EXPECT_GE(a.equal, 0.999) << s.c.what;
        EXPECT_LE(a.largest_patch, 16) << s.c.what;
        long double dr, di;
        EXPECT_FALSE(deep_series_start(4 * f.maxr, 0, &dr, &di)) << s.c.what;
        deep_reference_forget();
        EXPECT_FALSE(deep_series_start(0, 0, &dr, &di)) << s.c.what;
    }
    EXPECT_EQ(served, std::size(cases));
}

// Inside the main cardioid no pixel escapes or comes near 0: the series
// does every block, and each pixel gets the limit's count at once.
TEST(DeepTrace, SeriesCanDoEveryBlock)
{
    const ViewKept kept;
    max_iter = 203;
    deep_case_open({"inside the main cardioid, 2^100", "-0.5", "0.3", 100, 0, 0, max_iter});
    plain_screen_open(frame, 16, 12);
    view_derive_steps();
    EXPECT_EQ(deep_series.skip, 8 * (max_iter / 8));
    for (int c : grid_counts(16, 12, true))
        EXPECT_EQ(c, 0);
}

// A reference on a minibrot's nucleus settles on its cycle, and the pixels
// inside stop when their difference repeats whole periods on: exactly the
// counts of iterating all the way, in traceview's pictures and pixel by
// pixel with the hint carried.
TEST(DeepTrace, InsidePixelsStopOnTheReferencesPeriodExactly)
{
    const PathsKept paths_kept;
    const ViewKept kept;
    const Sized views[] = {
        {{"period 3 on the real axis, its cusp in view", "-1.754877666246692760049508896358528692",
          "0", 8, 0, 0, 5000},
         64,
         48},
        {{"period 3 off the axis", "-0.1225611668766536", "0.7448617666197442", 4, 0, 0, 5000}, 64, 48},
        {{"period 4, limit 20000", "-1.3107026413368328836207", "0", 5, 0, 0, 20000}, 48, 36},
        // Steps cross most of every period there, to the stop and without it.
        {minibrot_1002, 24, 18},
    };
    for (const Sized& s : views) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        const std::vector<int> jumped = traced(frame, s.width, s.height);
        const int64_t period = deep_reference_period;
        const Agreement a = agreement(jumped, brute_picture(s.width, s.height), s.width, s.height);
        std::printf("%-42s the reference repeats every %lld from %lld, computed to %lld; %.1f %% of "
                    "pixels as the brute force's, largest patch %d\n",
                    s.c.what, (long long)period, (long long)deep_reference_period_start,
                    (long long)deep_reference_length, 100 * a.equal, a.largest_patch);
        EXPECT_GT(period, 0) << s.c.what;
        // Settled: computed no further than the doubling look that saw it.
        EXPECT_LE(deep_reference_length, 2 * std::max<int64_t>(64, deep_reference_period_start + 3 * period))
            << s.c.what;
        EXPECT_GE(a.equal, 0.995) << s.c.what;
        EXPECT_LE(a.largest_patch, 16) << s.c.what;
        // The period holds from its start to the end, and not a point before.
        const auto same = [](const DeepPoint& a, const DeepPoint& b) {
            return a.re == b.re && a.im == b.im;
        };
        const int64_t start = deep_reference_period_start, end = deep_reference_length - 1;
        for (int64_t i = start; i + period <= end; i++)
            ASSERT_TRUE(same(deep_reference[i], deep_reference[i + period])) << s.c.what << " at " << i;
        if (start > 1) {
            EXPECT_FALSE(same(deep_reference[start - 1], deep_reference[start - 1 + period])) << s.c.what;
        }
        const std::vector<int> grid = grid_counts(s.width, s.height, true);
        render_paths.period_stop = false;
        EXPECT_EQ(grid_counts(s.width, s.height, true), grid) << s.c.what;
        EXPECT_EQ(traced(frame, s.width, s.height), jumped) << s.c.what;
        render_paths.period_stop = true;
        const size_t inside = size_t(std::count(jumped.begin(), jumped.end(), 0));
        EXPECT_GT(inside, 0u) << s.c.what;
        EXPECT_LT(inside, jumped.size()) << s.c.what;
    }
}

// Every step that holds for a pixel's difference lands where iterating
// would, to the roundings the iterations make: from every phase of the
// blocks, at the corners, the centre and beside it, on every view of the
// table; and no iteration it crosses rebases or escapes.
TEST(DeepTrace, StepsLandWhereIteratingWouldBe)
{
    for (const Sized& s : cases) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        plain_screen_open(frame, s.width, s.height);
        view_derive_steps();
        const DeepFrame& f = deep_frame;
        const DeepSteps& t = deep_steps;
        ASSERT_TRUE(deep_steps_ready()) << s.c.what;
        const int64_t last = deep_reference_length - 1;
        int taken = 0;
        long double worst = 0;
        for (int k = 0; k < 6; k++) {
            const long double dcr = k < 4 ? (k & 1 ? f.maxr : f.minr) : k == 4 ? 0 : f.maxr / 1024;
            const long double dci = k < 4    ? (k & 2 ? f.neg_mini : f.neg_maxi)
                                    : k == 4 ? 0
                                             : f.neg_mini / 1024;
            // The pixel's own difference along the reference, without rebasing.
            long double dr = dcr, di = dci;
            for (int64_t m = 1; m + 1 < last; m++) {
                for (int j = 0; j < t.levels && (uint64_t(m) >> 3) % (uint64_t(4) << j) == 0; j++) {
                    const int64_t length = deep_step_shortest << j;
                    int64_t at = m;
                    long double sr = dr, si = di;
                    const int64_t blocks = deep_steps_take(at, sr, si, dcr, dci);
                    if (blocks == 0)
                        break;
                    // Only the first step taken is checked against iterating.
                    at = m;
                    sr = dr;
                    si = di;
                    const DeepStep& e =
                        t.level[j][(((uint64_t(m) >> 3) >> (j + 2)) << 3) | (uint64_t(m) & 7)];
                    if (!((std::fabs(dr) + std::fabs(di)) < e.radius))
                        continue;
                    sr = (e.ar * dr - e.ai * di) + (e.br * dcr - e.bi * dci);
                    si = (e.ar * di + e.ai * dr) + (e.br * dci + e.bi * dcr);
                    long double pr = dr, pi = di, scale = 0;
                    for (int64_t i = m; i < m + length; i++) {
                        const long double tr = 2 * deep_reference[i].re + pr,
                                          ti = 2 * deep_reference[i].im + pi;
                        const long double nr = (tr * pr - ti * pi) + dcr;
                        pi = (tr * pi + ti * pr) + dci;
                        pr = nr;
                        const long double zr = deep_reference[i + 1].re + pr,
                                          zi = deep_reference[i + 1].im + pi;
                        const long double z2 = zr * zr + zi * zi;
                        ASSERT_FALSE(z2 < pr * pr + pi * pi)
                            << s.c.what << ": a rebase within a step at " << i;
                        ASSERT_LT(z2, 16) << s.c.what << ": an escape within a step at " << i;
                        scale = std::fmax(scale, std::fabs(pr) + std::fabs(pi));
                    }
                    // Against the largest difference of the step, per iteration.
                    const long double miss = std::fabs(sr - pr) + std::fabs(si - pi);
                    const long double off = scale > 0  ? miss / (scale * length)
                                            : miss > 0 ? INFINITY
                                                       : 0;
                    worst = std::fmax(worst, off);
                    EXPECT_LE(off, 0x1p-60L) << s.c.what << " from " << m << ", " << length;
                    taken++;
                }
                const long double tr = 2 * deep_reference[m].re + dr, ti = 2 * deep_reference[m].im + di;
                const long double nr = (tr * dr - ti * di) + dcr;
                di = (tr * di + ti * dr) + dci;
                dr = nr;
                const long double zr = deep_reference[m + 1].re + dr, zi = deep_reference[m + 1].im + di;
                if (zr * zr + zi * zi < dr * dr + di * di || zr * zr + zi * zi > 16)
                    break;
            }
        }
        std::printf("%-42s %d steps checked, the worst %.2Lg roundings an iteration off; %d levels, "
                    "%lld bytes (the reference %lld)\n",
                    s.c.what, taken, worst * 0x1p64L, t.levels, (long long)deep_steps_bytes(),
                    (long long)(deep_reference_length * int64_t(sizeof(DeepPoint))));
        // At 2^60 a difference is too large for any step: 2^-64 |2 Z| is about 2^-64.
        if (s.c.depth >= 200) {
            EXPECT_GT(taken, 0) << s.c.what;
        }
        EXPECT_LE(deep_steps_bytes(), 2 * deep_reference_length * int64_t(sizeof(DeepPoint)) + 4096)
            << s.c.what;
    }
    view_deep = false;
}

// With the steps and without them, the counts are those of iterating.
TEST(DeepTrace, StepsKeepTheCounts)
{
    const PathsKept paths_kept;
    for (const Sized& s : cases) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        const std::vector<int> with = traced(frame, s.width, s.height);
        render_paths.deep_steps = false;
        const std::vector<int> without = traced(frame, s.width, s.height);
        render_paths.deep_steps = true;
        const Agreement a = agreement(with, without, s.width, s.height);
        std::printf("%-42s with and without the steps %.2f %% equal, largest patch %d\n", s.c.what,
                    100 * a.equal, a.largest_patch);
        EXPECT_GE(a.equal, 0.999) << s.c.what;
        EXPECT_LE(a.largest_patch, 16) << s.c.what;
    }
    view_deep = false;
}

// The centre lies outside and its reference escapes within 40 iterations,
// while most pixels lie inside: they start again from their full value at
// its end over and over, and stop on a state that comes back at such an end.
TEST(DeepTrace, InsidePixelsAroundAnEscapingReference)
{
    const Sized s = {
        {"inside pixels, the reference escaping early", "-0.75", "0.1", 6, 0, 0, 20000}, 32, 24};
    max_iter = s.c.limit;
    deep_case_open(s.c);
    const std::vector<int> deep = traced(frame, s.width, s.height);
    const Agreement a = agreement(deep, brute_picture(s.width, s.height), s.width, s.height);
    const size_t inside = size_t(std::count(deep.begin(), deep.end(), 0));
    std::printf("%-42s %.1f %% equal, largest patch %d; %zu of %zu inside; reference %lld long\n",
                s.c.what, 100 * a.equal, a.largest_patch, inside, deep.size(),
                (long long)deep_reference_length);
    EXPECT_LT(deep_reference_length, 64);
    EXPECT_GT(inside, deep.size() / 2);
    EXPECT_GE(a.equal, 0.995);
    EXPECT_LE(a.largest_patch, 16);
    view_deep = false;
}

// Deep inside the main cardioid the reference settles on its fixed point
// within a few dozen iterations in 80 bits, however many digits it carries
// in MPFR: it stops there, whatever the limit.
TEST(DeepTrace, ASettledReferenceIsComputedNoFurther)
{
    max_iter = 2100000;
    deep_case_open({"around -0.1 at 2^15950", "-0.1", "0", 15950, 0, 0, max_iter});
    plain_screen_open(frame, 16, 12);
    view_derive_steps();
    std::printf("around -0.1 at 2^15950, -i %d: %ld bits, the reference settles on period %lld from %lld, "
                "computed to %lld\n",
                max_iter, (long)deep_frame.prec, (long long)deep_reference_period,
                (long long)deep_reference_period_start, (long long)deep_reference_length);
    EXPECT_EQ(deep_reference_period, 1);
    EXPECT_LE(deep_reference_length, 129);
    for (int c : grid_counts(16, 12, true))
        EXPECT_EQ(c, 0);
    view_deep = false;
}

// On a repelling cycle exactly (c = -2, c = i) the stored orbit repeats to
// the limit, and so does the exact one: it is never taken as settled, and
// each doubling look rejects the first period once instead of scanning the
// whole repeat again for every multiple of it.
TEST(DeepTrace, AReferenceOnARepellingCycleRunsToItsLimit)
{
    max_iter = 1000000;
    const DeepCase cases[] = {
        {"on -2 exactly", "-2", "0", 60, 0, 0, max_iter},
        {"on i exactly", "0", "1", 60, 0, 0, max_iter},
    };
    for (const DeepCase& c : cases) {
        deep_case_open(c);
        plain_screen_open(frame, 16, 12);
        view_derive_steps();
        EXPECT_EQ(deep_reference_period, 0) << c.what;
        EXPECT_EQ(deep_reference_length, int64_t(max_iter) + 9) << c.what;
    }
    view_deep = false;
}

} // namespace
