// The lanes in doubles: the wide and the narrow path give the same bits,
// a job's result is its own whatever batch carries it, and traced pictures
// agree with the MPFR brute force and with the 80-bit kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "deep/deep_kernel.h"
#include "deep/far.h"
#include "deep/reference.h"
#include "deep/steps.h"
#include "deep/wide.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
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

struct Sized {
    DeepCase c;
    int width, height;
    bool exact; // the 80-bit kernel equals the brute force on every pixel
};

// Views where doubles hold the differences.
const Sized cases[] = {
    {{"seahorse valley 2^-50 wide", "-0.7436438870371587", "0.1318259042053120", 52, 0, 0, 20000}, 40, 30, false},
    {{"seahorse valley 2^-52 wide", "-0.7436438870371587", "0.1318259042053120", 54, 0, 0, 20000}, 40, 30, false},
    {{"i at 2^200", "0", "1", 200, -0.43, 0.19, 400}, 48, 36, true},
    {{"the reference escapes early, 2^60", "0", "1", 60, 1.9, 1.2, 200}, 48, 36, true},
    {{"a reference that passes near 0, 2^60", "-1.99999999999", "0", 60, 0, 0, 600}, 48, 36, true},
    {{"inside a period-3 minibrot, settled reference", "-1.754877666246692760049508896358528692",
      "0", 96, 0, 0, 5000},
     32,
     24,
     true},
    {{minibrot_844.what, minibrot_844_re, minibrot_844_im, 100, 0.6, 0.4, 100000}, 32, 24, true},
};

// Views past 2^-400, where the lanes rescale their differences: in the
// 80-bit range with the series, at a minibrot whose reference passes below
// doubles' range (those blocks go on FarComplex numbers), and past it.
const Sized rescaled_cases[] = {
    {{"i at 2^1000", "0", "1", 1000, 0.31, 0.27, 900}, 32, 24, true},
    {minibrot_1002, 24, 18, true},
    {{"i at 2^20000", "0", "1", 20000, 0.31, 0.27, 17000}, 16, 12, true},
};

// Every pixel of the view as a job, some capped below the limit and some
// continued from a later reference index, in a mixed order.
std::vector<DeepWideJob> jobs_of_view(int width, int height)
{
    const DeepFrame& f = deep_frame;
    const int shift = deep_wide_shift(f.step_r_ld, f.step_i_ld, f.unit_exponent);
    std::vector<DeepWideJob> jobs;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int64_t done = 0;
            DeepWideJob j = deep_wide_job_at(double(std::scalbn(f.minr + f.step_r_ld * x, -shift)),
                                             double(std::scalbn(f.neg_maxi + f.step_i_ld * y, -shift)),
                                             &done, f.unit_exponent + shift);
            if ((x + y) % 5 == 0)
                j.blocks = 1 + (x * 7 + y) % 40;
            if ((x + 2 * y) % 7 == 0 && deep_reference_length > 20) {
                j.m = 1 + (x + y) % (deep_reference_length + 9);
                j.dr *= 1 + 0x1p-20;
            }
            jobs.push_back(j);
        }
    std::reverse(jobs.begin() + int(jobs.size()) / 3, jobs.end());
    return jobs;
}

bool same_result(const DeepWideJob& a, const DeepWideJob& b)
{
    return a.end == b.end && a.blocks == b.blocks && std::memcmp(&a.s, &b.s, sizeof a.s) == 0;
}

TEST(DeepWide, EveryPathGivesTheSameBits)
{
    std::vector<DeepWidePath> wider;
    if (deep_wide_avx2())
        wider.push_back(DeepWidePath::avx2);
    if (deep_wide_avx512())
        wider.push_back(DeepWidePath::avx512);
    if (wider.empty())
        GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512: only the narrow path runs";
    const ViewKept kept;
    const PathsKept paths;
    struct FarKept {
        ~FarKept() { deep_far_unit_exponent = 0; }
    } far_kept;
    // The rescaled lanes within the 80-bit range too.
    render_paths.wide_rescaled_80 = true;
    std::vector<Sized> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(rescaled_cases), std::end(rescaled_cases));
    for (const Sized& s : all) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        plain_screen_open(frame, s.width, s.height);
        view_derive_steps();
        ASSERT_TRUE(deep_wide_ready()) << s.c.what;
        EXPECT_EQ(deep_wide_scaled(), s.c.depth > 400) << s.c.what;
        const std::vector<DeepWideJob> jobs = jobs_of_view(s.width, s.height);
        std::vector<DeepWideJob> narrow = jobs;
        render_paths.wide_path = DeepWidePath::narrow;
        deep_wide_run(narrow.data(), int(narrow.size()));
        vpc_set_cpu_count(1);
        const std::vector<int> one = traced(frame, s.width, s.height);
        for (const DeepWidePath p : wider) {
            SCOPED_TRACE(p == DeepWidePath::avx2 ? "AVX2" : "AVX-512");
            std::vector<DeepWideJob> wide = jobs;
            render_paths.wide_path = p;
            deep_wide_run(wide.data(), int(wide.size()));
            int differ = 0, alone_differ = 0;
            for (size_t k = 0; k < jobs.size(); k++) {
                differ += !same_result(narrow[k], wide[k]);
                // Alone in a batch of its own.
                if (k % 13 == 0) {
                    DeepWideJob single = jobs[k];
                    deep_wide_run(&single, 1);
                    alone_differ += !same_result(single, narrow[k]);
                }
            }
            EXPECT_EQ(differ, 0) << s.c.what;
            EXPECT_EQ(alone_differ, 0) << s.c.what;
            // The whole picture, narrow on one processor against this path on three.
            vpc_set_cpu_count(3);
            EXPECT_TRUE(traced(frame, s.width, s.height) == one) << s.c.what;
            vpc_set_cpu_count(1);
            render_paths.wide_path = DeepWidePath::narrow;
        }
    }
    view_deep = false;
}

// The truth is the brute force; the 80-bit kernel is the path the lanes
// replace, so they agree with it as closely.
TEST(DeepWide, TracedAgainstBruteForceAndThe80BitKernel)
{
    const ViewKept kept;
    const PathsKept paths;
    // The first rescaled view too (the brute force of the others is long).
    render_paths.wide_rescaled_80 = true;
    std::vector<Sized> all(std::begin(cases), std::end(cases));
    all.push_back(rescaled_cases[0]);
    for (const Sized& s : all) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        render_paths.wide_lanes = true;
        const std::vector<int> lanes = traced(frame, s.width, s.height);
        render_paths.wide_lanes = false;
        const std::vector<int> x87 = traced(frame, s.width, s.height);
        const std::vector<int> brute = brute_picture(s.width, s.height);
        const Agreement a = agreement(lanes, brute, s.width, s.height);
        const Agreement b = agreement(x87, brute, s.width, s.height);
        const Agreement c = agreement(lanes, x87, s.width, s.height);
        std::printf("%-46s lanes %5.1f %% equal to the brute force (patch %d), 80 bits %5.1f %% (patch %d), "
                    "lanes to 80 bits %5.1f %%\n",
                    s.c.what, 100 * a.equal, a.largest_patch, 100 * b.equal, b.largest_patch,
                    100 * c.equal);
        EXPECT_GE(a.equal, 0.995) << s.c.what;
        EXPECT_LE(a.largest_patch, 16) << s.c.what;
        if (s.exact) {
            EXPECT_EQ(b.equal, 1) << s.c.what;
            EXPECT_EQ(a.equal, 1) << s.c.what;
        }
    }
    view_deep = false;
}

// The 80-bit kernel's jobs for the same pixels as `lanes`, entered as
// traceview enters them (hint 1, the cycle tests on), run on their own.
std::vector<DeepJob> x87_jobs(const std::vector<DeepWideJob>& lanes)
{
    std::vector<DeepJob> jobs;
    for (const DeepWideJob& w : lanes)
        jobs.push_back({w.dcr, w.dci, w.dcr, w.dci, 0, 1, KernelEnd::limit, 0, 0});
    deep_iterate_points(jobs.data(), int(jobs.size()));
    return jobs;
}

// Across the cusp of the period-3 minibrot at -1.75: inside, the cycle
// attracts ever more weakly towards the cusp; outside, orbits linger near
// the cycle's ghost for thousands of iterations before they escape. Beside
// the period-844 minibrot the reference escapes and the pixels inside carry
// on from their own rebases near 0. The disc tests must stop the pixels
// inside early and never one that escapes: both kernels' counts with them
// equal those without, at a limit far past most escapes.
TEST(DeepWide, AttractedPixelsStopEarlyAndOnlyThey)
{
    const ViewKept kept;
    const PathsKept paths;
    const struct {
        const char* what;
        const char* re;
        const char* im;
        long depth;
        double at_r, at_i;
        int limit;
        bool settled; // the reference settles on the cycle
        int saving;   // the pixels inside take this many times fewer blocks at least; 0: no figure
    } views[] = {
        {"both sides of the cusp", "-1.7500005", "0", 20, 0, 0, 100000, true, 0},
        {"inside, the cycle's multiplier about 0.99", "-1.750001", "0", 62, 0, 0, 100000, true, 4},
        // Some pixels lie near the edge of a bulb, where the cycle attracts weakly.
        {"a period-844 minibrot the reference leaves", minibrot_844_re, minibrot_844_im, 100, 0.6,
         0.4, 1000000, false, 2},
    };
    for (const auto& c : views) {
        max_iter = c.limit;
        deep_case_open({c.what, c.re, c.im, c.depth, c.at_r, c.at_i, max_iter});
        plain_screen_open(frame, 24, 18);
        view_derive_steps();
        ASSERT_EQ(deep_reference_period > 0, c.settled) << c.what;
        const DeepFrame& f = deep_frame;
        std::vector<DeepWideJob> on, off;
        std::vector<int64_t> done;
        for (int y = 0; y < 18; y++)
            for (int x = 0; x < 24; x++) {
                int64_t d = 0;
                on.push_back(deep_wide_job_at(double(f.minr + f.step_r_ld * x),
                                              double(f.neg_maxi + f.step_i_ld * y), &d));
                done.push_back(d);
            }
        off = on;
        render_paths.wide_trap_test = true;
        deep_wide_run(on.data(), int(on.size()));
        const std::vector<DeepJob> x87_on = x87_jobs(on);
        render_paths.wide_trap_test = false;
        deep_wide_run(off.data(), int(off.size()));
        const std::vector<DeepJob> x87_off = x87_jobs(on);
        int64_t blocks_on = 0, blocks_off = 0, x87_blocks_on = 0, x87_blocks_off = 0;
        int64_t inside = 0, escaped = 0, differ = 0, x87_differ = 0;
        for (size_t k = 0; k < on.size(); k++) {
            differ += deep_wide_count(on[k], done[k]) != deep_wide_count(off[k], done[k]);
            x87_differ += x87_on[k].count != x87_off[k].count;
            inside += deep_wide_count(off[k], done[k]) == 0;
            escaped += off[k].end == KernelEnd::escaped;
            // The pixels inside, where the tests work.
            if (deep_wide_count(off[k], done[k]) == 0) {
                blocks_on += on[k].blocks;
                blocks_off += off[k].blocks;
                x87_blocks_on += x87_on[k].blocks;
                x87_blocks_off += x87_off[k].blocks;
            }
        }
        std::printf("%-44s %lld inside, %lld escaped; their blocks with the disc tests and without: lanes "
                    "%lld and %lld, 80 bits %lld and %lld\n",
                    c.what, (long long)inside, (long long)escaped, (long long)blocks_on,
                    (long long)blocks_off, (long long)x87_blocks_on, (long long)x87_blocks_off);
        EXPECT_EQ(differ, 0) << c.what;
        EXPECT_EQ(x87_differ, 0) << c.what;
        EXPECT_GT(inside, 0) << c.what;
        if (c.saving)
            EXPECT_LT(c.saving * blocks_on, blocks_off) << c.what;
        else
            EXPECT_GT(escaped, 0) << c.what;
        // The 80-bit kernel's test serves only a reference that escapes.
        if (c.saving && !c.settled) {
            EXPECT_LT(c.saving * x87_blocks_on, x87_blocks_off) << c.what;
        }
    }
    view_deep = false;
}

} // namespace
