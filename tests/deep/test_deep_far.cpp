// Past the 80-bit exponent range: both programs' pictures at 2^20000 and
// 2^50000, pixels sampled against brute force in MPFR (a pixel there costs
// up to seconds of MPFR, so few of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "deep/far.h"
#include "deep/far_number.h"
#include "deep/reference.h"
#include "deep/wide.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tests/deep/far_check.h"
#include "tests/deep/far_views.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tests/support/view_kept.h"
#include "tile/tile.h"
#include "trace/trace.h"
#include "trace/trace_state.h"
#include "view/deep_view.h"

namespace {

// The window kept, and the kernel's units put back for the next test.
struct FarKept : ViewKept {
    ~FarKept() { deep_far_unit_exponent = 0; }
};

// c = i is a Misiurewicz point: d grows by about 2^1.25 an iteration, so the
// pixels escape after about 0.8 times the depth's iterations, with detail at
// every depth. The heavier cases (near i at 2^-100000, the minibrots at
// 2^-50000 and 2^-100000) are bench_deep --far-fidelity's: their pixels take
// minutes of MPFR.
const FarCase cases[] = {
    {{"i at 2^20000", "0", "1", 20000, 0.31, 0.27, 17000}, 16, 12, 8},
    {{"i at 2^50000", "0", "1", 50000, -0.43, 0.19, 41000}, 12, 9, 4},
    // The reference settles on the nucleus's cycle, which passes within
    // 2^-20000 of 0 every 8003 iterations: the far kernel's iterations on
    // numbers with their own exponent, and the rebases there.
    {minibrot_8003, 12, 9, 6},
};

TEST(DeepFar, BothProgramsAgainstBruteForce)
{
    const FarKept kept;
    for (const FarCase& s : cases) {
        const FarAgreement a = far_agreement(s);
        EXPECT_NE(a.unit_exponent, 0) << s.c.what;
        // A view of one colour would prove nothing.
        EXPECT_GT(a.hi - a.lo, 4) << s.c.what;
        for (const std::string& miss : a.misses)
            ADD_FAILURE() << s.c.what << ": " << miss;
        std::printf("%-20s counts %d to %d, %d pixels equal to the brute force\n", s.c.what, a.lo,
                    a.hi, a.pixels);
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
    const std::vector<int> deep = traced(far_frame, width, height);
    const std::vector<int> tile = far_tiled(width, height);
    int near = 0;
    for (size_t k = 0; k < deep.size(); k++)
        near += std::abs(int(int8_t(uint8_t(tile[k] - (deep[k] + 2))))) <= 3;
    const double share = double(near) / double(deep.size());
    std::printf("%s: tileview within 3 of traceview on %.2f %% of the pixels\n", c.what, 100 * share);
    EXPECT_GE(share, 0.99) << c.what;
}

// A deep window is refused for memory by the bytes its reference will take:
// the lanes' tables are counted where the derivation makes them, past the
// 80-bit range too, and not within it, where the 80-bit kernel serves.
TEST(DeepFar, TheOrbitsBytesCountWhatTheDerivationMakes)
{
    const FarKept kept;
    const struct {
        DeepCase c;
        bool lanes;
    } cases[] = {
        {{"i at 2^1000", "0", "1", 1000, 0.31, 0.27, 3000}, false},
        {{"i at 2^20000", "0", "1", 20000, 0.31, 0.27, 17000}, true},
    };
    const int width = 16, height = 12;
    for (const auto& k : cases) {
        max_iter = k.c.limit;
        deep_case_open(k.c);
        plain_screen_open(far_frame, width, height);
        view_derive_steps();
        EXPECT_EQ(deep_wide_ready(), k.lanes) << k.c.what;
        EXPECT_EQ(deep_view_reference_bytes(deep_view, width, height),
                  deep_reference_bytes_for(max_iter, deep_view_precision(deep_view, width, height),
                                           k.lanes))
            << k.c.what;
    }
}

// Past the 80-bit range the coarser axis is counted in units of the finer
// one: a window whose axes lie too many orders apart is refused, not drawn
// all inside, and a zoom in that would take it past the 80-bit range says so.
TEST(DeepFar, AxesFarApartAreRefused)
{
    const FarKept kept;
    struct Case {
        const char* what;
        long width_exponent, height_exponent;
        DeepFit fit;
    } cases[] = {
        {"square pixels at 2^-20000", -20000, -20000, DeepFit::fits},
        {"axes 2^4000 apart at 2^-20000", -20000, -16000, DeepFit::fits},
        {"a height 2^19700 times the width", -20000, -300, DeepFit::axes_apart},
        {"a width 2^19700 times the height", -300, -20000, DeepFit::axes_apart},
        {"apart as far, but inside the 80-bit range", -15000, -300, DeepFit::fits},
        {"apart and past the deepest zoom: the deepest zoom said", -400001, -300, DeepFit::past_deepest},
        {"inside the 80-bit range, apart, one zoom from its end", -16000, -6000, DeepFit::fits},
    };
    // 640 x 480 pixels of 2^e on each axis, centred on 1 + i.
    auto window = [](long width_exponent, long height_exponent) {
        DeepView v;
        for (Mp* b : {&v.minr, &v.maxr, &v.neg_maxi, &v.neg_mini})
            mp_set_prec(*b, 401000);
        mpfr_set_si_2exp(v.minr.get(), -320, width_exponent, MPFR_RNDN);
        mpfr_set_si_2exp(v.maxr.get(), 320, width_exponent, MPFR_RNDN);
        mpfr_set_si_2exp(v.neg_maxi.get(), -240, height_exponent, MPFR_RNDN);
        mpfr_set_si_2exp(v.neg_mini.get(), 240, height_exponent, MPFR_RNDN);
        for (Mp* b : {&v.minr, &v.maxr, &v.neg_maxi, &v.neg_mini})
            mpfr_add_si(b->get(), b->get(), b == &v.minr || b == &v.maxr ? 1 : -1, MPFR_RNDN);
        return v;
    };
    for (const Case& c : cases)
        EXPECT_EQ(deep_view_fit(window(c.width_exponent, c.height_exponent), 640, 480), c.fit) << c.what;

    plain_screen_open(far_frame, 640, 480);
    deep_view = window(-16000, -6000);
    view_deep = true;
    EXPECT_STREQ(deep_zoom_in(320, 240), deep_zoom_axes_refused)
        << "into the far range, 10000 orders apart";
    deep_view = window(-16000, -12000);
    EXPECT_EQ(deep_zoom_in(320, 240), nullptr) << "into the far range, 4000 orders apart";
}

} // namespace
