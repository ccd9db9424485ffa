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

// A minibrot of period 844 in the seahorse valley, about 2^-101 across,
// one of a ring around a period-845 minibrot (2^-51 across) near
// -0.74364585394463 + 0.13182104921417i: Newton's method on z_844(c) from
// a grid of starts 5e-15 around that point at 320 bits, to a step below
// 2^-290; 1 / |beta lambda^2| over the period is 2^-100.8.
constexpr const char* minibrot_844_re =
    "-0.743645853944630648247145299880259624676353876980091904878688660263370046824857953";
constexpr const char* minibrot_844_im =
    "0.131821049214167193135698428047398692889945152943648900309767946088501235470707895";
// Its boundary, 2^-98 wide, the minibrot off centre so that the reference
// at the centre escapes while pixels settle on the cycle.
inline const DeepCase minibrot_844 = {"the boundary of a minibrot of period 844, 2^-98 wide",
                                      minibrot_844_re,
                                      minibrot_844_im,
                                      100,
                                      0.6,
                                      0.4,
                                      100000};

// The Misiurewicz point whose orbit c, z_2, z_3 lands at z_4 on a repelling
// fixed point (multiplier 2 z_4, of modulus 1.328), off the real axis: Newton's
// method on z_5(c) - z_4(c) from -0.1010963638 + 0.9562865108i at 1500 bits,
// to a step below 2^-1500.
constexpr const char* misiurewicz_3_1_re =
    "-0.101096363845622161025785445738622565463805442826253483876931177660780840740470584274821219810"
    "516779033404531908556741193971546144260911882355703907680301615758418143435454482306810666402941"
    "937826741189160781952644899539699533446682339312669900981755715042520653886699186134433396160061"
    "056277538514425960956070356822164327995613303692671476037779728405471268019807049595643431226130"
    "7462189673787291057";
constexpr const char* misiurewicz_3_1_im =
    "0.9562865108091415007710960577299774358098333365105291700343143215005246590657167325269784107873"
    "398072043444724926469284366752406567465722656200815719741551313831228054884443810571677870203738"
    "395055477279309548311953190385170024877917670113105649462054553485859930615004427397447762045980"
    "085973915977603864276670744042253335354323566859404712327457083787857148248615873869675060108354"
    "066122688803113441";

// The deep table, both renderers' test against the brute force: views at
// 2^60 to 2^5000, among them views that break plain perturbation. Sizes keep
// the brute force quick: fewer pixels the deeper.
struct DeepSized {
    DeepCase c;
    int width, height;
};

inline const DeepSized deep_table[] = {
    // c = i is a Misiurewicz point: detail at every depth, no minibrot near.
    {{"i at 2^60, away from any minibrot", "0", "1", 60, 0.31, 0.27, 200}, 64, 48},
    {{"i at 2^200", "0", "1", 200, -0.43, 0.19, 400}, 64, 48},
    {{"i at 2^1000", "0", "1", 1000, 0.22, -0.35, 1200}, 40, 30},
    {{"i at 2^5000", "0", "1", 5000, -0.17, 0.41, 4600}, 40, 30},
    // The reference on i itself never escapes; the pixels do.
    {{"the reference on i, 2^1000", "0", "1", 1000, 0, 0, 1200}, 48, 36},
    // The centre lies outside, two units from i: the reference escapes long
    // before the pixels near i, which must carry on past its end.
    {{"the reference escapes early, 2^60", "0", "1", 60, 1.9, 1.2, 200}, 64, 48},
    {{"the reference escapes early, 2^1000", "0", "1", 1000, -1.8, 1.3, 1200}, 40, 30},
    // On the antenna near -2 the real reference orbit wanders over [-2, 2]
    // and passes near 0 again and again.
    {{"a reference that passes near 0, 2^60", "-1.99999999999", "0", 60, 0, 0, 600}, 64, 48},
    {{"a reference that passes near 0, 2^200", "-1.9999999999999999999999999999997", "0", 200, 0, 0.4, 1000},
     64,
     48},
    // Most pixels take more than 10,000 iterations, most of them in steps.
    {minibrot_1002, 40, 30},
    // The reference escapes; pixels inside stop on their own orbits' cycles.
    {minibrot_844, 32, 24},
};
