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
// The nucleus of a minibrot of period 1002 near i, about 2^-2502 across:
// the lowest period whose ball of radius 2^-1250 around i + 2^-1250 (0.31 +
// 0.27i) covers 0 at that iteration (|z_n| < |dz_n/dc| r), then Newton's method
// c <- c - z_1002(c) / z_1002'(c) from that point at 2800 bits, eleven
// steps to a step below 2^-2800. Its size, about 1 / |lambda|^2 with lambda
// the product of 2 z_k over the period, is 2^-2502.
constexpr const char* minibrot_1002_re =
    "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000328419"
    "894126083791331124522065320826567649136423424388546181156574100681008659670755318159211892778840"
    "669481042599617717968023830997771155582217281877110935157621112954643721637553513888718102639918"
    "518097036829071980386071642618049173724353117546531320550154979432772108146203718473144715828405"
    "568944190081934972701772342187429103747341528584324219439548122231569635617283860211870447752318"
    "083771754277239330926625768377136535497604792433127247905592911161743321724296";
constexpr const char* minibrot_1002_im =
    "1.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000270828"
    "080325684551093727526988362536282383691589710938253744514438365172708353811663638395148482944423"
    "174481342495200339389727023003067173127102720264508140208247547852227777888736426204270150984189"
    "801022377368157405389144470289931937711550562041981395642755943618760058883883584327451804307658"
    "046386123951094209941458780193978426239571281516395104350499786719809822308357767875489445095948"
    "344866224586377147224448845846442380835953043662160150245954589131511620365231";
// Its boundary, the window 2^-2500 wide around the nucleus, limit above 20
// periods.
inline const DeepCase minibrot_1002 = {"the boundary of a minibrot of period 1002 at 2^2500, -i 21000",
                                       minibrot_1002_re,
                                       minibrot_1002_im,
                                       2502,
                                       0,
                                       0,
                                       21000};
