// Past the 80-bit exponent range: both programs' pictures at 2^20000 to
// 2^100000, pixels sampled against brute force in MPFR (a pixel there costs
// up to seconds of MPFR, so few of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "deep/far.h"
#include "deep/far_number.h"
#include "deep/reference.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tests/deep/brute.h"
#include "tests/deep/far_views.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tests/support/traced.h"
#include "tests/support/view_kept.h"
#include "tile/tile.h"
#include "trace/trace.h"
#include "trace/trace_state.h"
#include "view/deep_view.h"

namespace {

PlainScreen frame;

// The window kept, and the kernel's units put back for the next test.
struct FarKept : ViewKept {
    ~FarKept() { deep_far_unit_exponent = 0; }
};

// tileview's picture: each pixel's colour, its count's low byte.
std::vector<int> tiled(int width, int height)
{
    plain_screen_open(frame, width, height);
    vpc_machine_reset(VpcConfig{});
    tile_setup();
    inside_hint = 0;
    view_derive_steps();
    tile_prepare();
    tile_render();
    return {frame.pixels.begin(), frame.pixels.begin() + width * height};
}

// Brute-force counts of the pixels (x, y), at once on the host's processors.
std::vector<int> brute_at(const std::vector<std::pair<int, int>>& pixels)
{
    const DeepFrame& f = deep_frame;
    const mpfr_prec_t prec = f.prec + 64;
    std::vector<int> counts(pixels.size());
#pragma omp parallel for schedule(dynamic)
    for (size_t k = 0; k < pixels.size(); k++) {
        Mp cr(0.0, prec), ci(0.0, prec);
        mpfr_mul_si(cr.get(), f.step_r.get(), pixels[k].first, MPFR_RNDN);
        mpfr_add(cr.get(), cr.get(), deep_view.minr.get(), MPFR_RNDN);
        mpfr_mul_si(ci.get(), f.step_i.get(), pixels[k].second, MPFR_RNDN);
        mpfr_add(ci.get(), ci.get(), deep_view.neg_maxi.get(), MPFR_RNDN);
        counts[k] = brute_count(cr, ci, prec);
    }
    return counts;
}

struct FarCase {
    DeepCase c;
    int width, height;
    int samples; // pixels compared with the brute force
};

// c = i is a Misiurewicz point: d grows by about 2^1.25 an iteration, so the
// pixels escape after about 0.8 times the depth's iterations, with detail at
// every depth.
const FarCase cases[] = {
    {{"i at 2^20000", "0", "1", 20000, 0.31, 0.27, 17000}, 16, 12, 8},
    {{"i at 2^50000", "0", "1", 50000, -0.43, 0.19, 41000}, 12, 9, 4},
    {{"i at 2^100000", "0", "1", 100000, 0.22, -0.35, 81000}, 8, 6, 3},
    // The reference settles on the nucleus's cycle, which passes within
    // 2^-20000 of 0 every 8003 iterations: the far kernel's iterations on
    // numbers with their own exponent, and the rebases there.
    {minibrot_8003, 12, 9, 6},
};

TEST(DeepFar, BothProgramsAgainstBruteForce)
{
    const FarKept kept;
    for (const FarCase& s : cases) {
        max_iter = s.c.limit;
        deep_case_open(s.c);
        const std::vector<int> deep = traced(frame, s.width, s.height);
        EXPECT_NE(deep_frame.unit_exponent, 0) << s.c.what;
        const auto [lo, hi] = std::minmax_element(deep.begin(), deep.end());
        // A view of one colour would prove nothing.
        EXPECT_GT(*hi - *lo, 4) << s.c.what;
        // Spread over the picture: the corners first, then along a diagonal.
        std::vector<std::pair<int, int>> pixels = {{0, 0}, {s.width - 1, s.height - 1}};
        for (int k = 2; k < s.samples; k++)
            pixels.push_back({(k * 7) % s.width, (k * 5) % s.height});
        const std::vector<int> tile = tiled(s.width, s.height);
        const std::vector<int> brute = brute_at(pixels);
        for (size_t k = 0; k < pixels.size(); k++) {
            const auto [x, y] = pixels[k];
            const size_t at = size_t(y * s.width + x);
            EXPECT_EQ(deep[at], brute[k]) << s.c.what << " at " << x << ", " << y;
            // tileview counts two above traceview for the same escape; its
            // colours are the low byte.
            const int off = int(int8_t(uint8_t(tile[at] - (brute[k] + 2))));
            EXPECT_LE(std::abs(off), 3) << s.c.what << " tileview at " << x << ", " << y;
        }
        std::printf("%-20s counts %d to %d, %zu pixels equal to the brute force\n", s.c.what, *lo,
                    *hi, pixels.size());
    }
}

// A whole screen of both programs: tileview's tiles split far enough to
// renew their units and to come back to plain values, which a few sampled
// pixels of a small frame never reach. traceview, equal to the brute force
// above, stands for it; tileview's counts are within 3 of its +2.
TEST(DeepFar, TileviewAsTraceviewOnAWholeScreen)
{
    const FarKept kept;
    const DeepCase c = {"i at 2^20000, 320 x 240", "0", "1", 20000, 0.31, 0.27, 17000};
    const int width = 320, height = 240;
    max_iter = c.limit;
    deep_case_open(c);
    const std::vector<int> deep = traced(frame, width, height);
    const std::vector<int> tile = tiled(width, height);
    int near = 0;
    for (size_t k = 0; k < deep.size(); k++)
        near += std::abs(int(int8_t(uint8_t(tile[k] - (deep[k] + 2))))) <= 3;
    const double share = double(near) / double(deep.size());
    std::printf("%s: tileview within 3 of traceview on %.2f %% of the pixels\n", c.what, 100 * share);
    EXPECT_GE(share, 0.99) << c.what;
}

// Past the 80-bit range the coarser axis is counted in units of the finer
// one: a window whose axes lie too many orders apart is refused, not drawn
// all inside.
TEST(DeepFar, AxesFarApartAreRefused)
{
    struct Case {
        const char* what;
        long width_exponent, height_exponent;
        bool supported;
    } cases[] = {
        {"square pixels at 2^-20000", -20000, -20000, true},
        {"axes 2^4000 apart at 2^-20000", -20000, -16000, true},
        {"a height 2^19700 times the width", -20000, -300, false},
        {"a width 2^19700 times the height", -300, -20000, false},
        {"apart as far, but inside the 80-bit range", -15000, -300, true},
    };
    for (const Case& c : cases) {
        DeepView v;
        for (Mp* b : {&v.minr, &v.maxr, &v.neg_maxi, &v.neg_mini})
            mp_set_prec(*b, 21000);
        // 640 x 480 pixels of 2^e on each axis, centred on 1 + i.
        mpfr_set_si_2exp(v.minr.get(), -320, c.width_exponent, MPFR_RNDN);
        mpfr_set_si_2exp(v.maxr.get(), 320, c.width_exponent, MPFR_RNDN);
        mpfr_set_si_2exp(v.neg_maxi.get(), -240, c.height_exponent, MPFR_RNDN);
        mpfr_set_si_2exp(v.neg_mini.get(), 240, c.height_exponent, MPFR_RNDN);
        for (Mp* b : {&v.minr, &v.maxr, &v.neg_maxi, &v.neg_mini})
            mpfr_add_si(b->get(), b->get(), b == &v.minr || b == &v.maxr ? 1 : -1, MPFR_RNDN);
        EXPECT_EQ(deep_view_supported(v, 640, 480), c.supported) << c.what;
    }
}

} // namespace
