#pragma once
// Deep views for the tests: a window 4 x 3 times 2^-depth around a point
// given in decimal, the point at `at` (in units of 2^-depth) from the centre.
#include "view/deep_view.h"

struct DeepCase {
    const char* what;
    const char* re;    // the point, every digit read
    const char* im;    // its imaginary part, as a person writes it (not negated)
    long depth;        // the window is 4 * 2^-depth wide
    double at_r, at_i; // where the point lies from the centre, in 2^-depth
    int limit;         // max_iter
};

// Sets deep_view (and view_deep) to the case's window.
inline void deep_case_open(const DeepCase& c)
{
    const mpfr_prec_t prec = mpfr_prec_t(c.depth + 320) / 64 * 64;
    Mp re(0.0, prec), im(0.0, prec), unit(0.0, prec), t(0.0, prec);
    mpfr_set_str(re.get(), c.re, 10, MPFR_RNDN);
    mpfr_set_str(im.get(), c.im, 10, MPFR_RNDN);
    mpfr_set_ui_2exp(unit.get(), 1, -c.depth, MPFR_RNDN);
    DeepView v;
    for (Mp* b : {&v.minr, &v.maxr, &v.neg_maxi, &v.neg_mini})
        mp_set_prec(*b, prec);
    // Centre = point - at; bounds = centre -+ (2, 1.5) units; imaginary negated.
    auto bound = [&](Mp& out, const Mp& p, double at, double half, bool negate) {
        mpfr_mul_d(t.get(), unit.get(), half - at, MPFR_RNDN);
        mpfr_add(out.get(), p.get(), t.get(), MPFR_RNDN);
        if (negate)
            mpfr_neg(out.get(), out.get(), MPFR_RNDN);
    };
    bound(v.minr, re, c.at_r, -2, false);
    bound(v.maxr, re, c.at_r, 2, false);
    bound(v.neg_maxi, im, c.at_i, 1.5, true);
    bound(v.neg_mini, im, c.at_i, -1.5, true);
    deep_view = v;
    view_deep = true;
    view = {mp_double(v.minr), mp_double(v.maxr), mp_double(v.neg_maxi), mp_double(v.neg_mini)};
}
