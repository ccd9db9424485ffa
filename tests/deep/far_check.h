#pragma once
// Both programs' pictures past the 80-bit range against the MPFR brute force
// on sampled pixels: traceview's counts equal, tileview's colours within 3
// of its +2 (it counts two above traceview for the same escape). For the
// tests and for bench_deep's heavier cases.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "deep/far.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tests/deep/brute.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tests/support/traced.h"
#include "tile/tile.h"
#include "view/deep_view.h"

struct FarCase {
    DeepCase c;
    int width, height;
    int samples; // pixels compared with the brute force
};

struct FarAgreement {
    int lo, hi;                      // traceview's counts over the picture
    int64_t unit_exponent;           // the frame's, 0 unless past the 80-bit range
    int pixels, equal, within;       // sampled; traceview equal; tileview within 3
    std::vector<std::string> misses; // "traceview at x, y: c, brute b" and the like
};

inline PlainScreen far_frame;

// tileview's picture: each pixel's colour, its count's low byte.
inline std::vector<int> far_tiled(int width, int height)
{
    plain_screen_open(far_frame, width, height);
    vpc_machine_reset(VpcConfig{});
    tile_setup();
    inside_hint = 0;
    view_derive_steps();
    tile_prepare();
    tile_render();
    return {far_frame.pixels.begin(), far_frame.pixels.begin() + width * height};
}

// Brute-force counts of the pixels (x, y), at once on the host's processors.
inline std::vector<int> far_brute_at(const std::vector<std::pair<int, int>>& pixels)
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

// The case's window at its limit, both programs drawn, the pixels spread
// over the picture (the corners first, then along a diagonal) iterated by
// brute force. Leaves the window and the limit set.
inline FarAgreement far_agreement(const FarCase& s)
{
    max_iter = s.c.limit;
    deep_case_open(s.c);
    const std::vector<int> deep = traced(far_frame, s.width, s.height);
    FarAgreement a{};
    a.unit_exponent = deep_frame.unit_exponent;
    const auto [lo, hi] = std::minmax_element(deep.begin(), deep.end());
    a.lo = *lo;
    a.hi = *hi;
    std::vector<std::pair<int, int>> pixels = {{0, 0}, {s.width - 1, s.height - 1}};
    for (int k = 2; k < s.samples; k++)
        pixels.push_back({(k * 7) % s.width, (k * 5) % s.height});
    const std::vector<int> tile = far_tiled(s.width, s.height);
    const std::vector<int> brute = far_brute_at(pixels);
    a.pixels = int(pixels.size());
    for (size_t k = 0; k < pixels.size(); k++) {
        const auto [x, y] = pixels[k];
        const size_t at = size_t(y * s.width + x);
        const std::string where = std::to_string(x) + ", " + std::to_string(y);
        if (deep[at] == brute[k])
            a.equal++;
        else
            a.misses.push_back("traceview at " + where + ": " + std::to_string(deep[at]) +
                               ", brute " + std::to_string(brute[k]));
        const int off = int(int8_t(uint8_t(tile[at] - (brute[k] + 2))));
        if (std::abs(off) <= 3)
            a.within++;
        else
            a.misses.push_back("tileview at " + where + ": colour " + std::to_string(tile[at]) +
                               ", brute " + std::to_string(brute[k]));
    }
    return a;
}
