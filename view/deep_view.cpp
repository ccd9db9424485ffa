// The deep view: the window held exactly in binary, its zooms and the frame
// a deep render reads.
#include "view/deep_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "deep/far.h"
#include "deep/reference.h"
#include "deep/series.h"
#include "deep/steps.h"
#include "deep/wide.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "kernel/paths.h"
#include "platform/vpc.h"

ViewState view_state;
View& view = view_state.view;
bool& view_deep = view_state.deep;
DeepView& deep_view = view_state.deep_view;
DeepFrame deep_frame;

namespace {

// Words are read at four bits a character and 128 more, which holds their
// steps far closer than this many binary places.
constexpr long far_past_margin = 64;

mpfr_prec_t prec_of(const DeepView& v) { return mpfr_get_prec(v.minr.get()); }

void set_prec(DeepView& v, mpfr_prec_t prec)
{
    mp_set_prec(v.minr, prec);
    mp_set_prec(v.maxr, prec);
    mp_set_prec(v.neg_maxi, prec);
    mp_set_prec(v.neg_mini, prec);
}

// (b - a) / n rounded once to 53 bits: exact differences, so that a zoom's
// halved window gives exactly half the step.
void step_of(const Mp& a, const Mp& b, int n, Mp& step)
{
    // A zero bound counts as exponent 0: the difference is then the other
    // bound, exact at any of these bits.
    long ea = mp_exponent(a, 0), eb = mp_exponent(b, 0);
    mpfr_prec_t p = std::max(mpfr_get_prec(a.get()), mpfr_get_prec(b.get()));
    mpfr_prec_t bits = p + mpfr_prec_t(std::labs(ea - eb)) + 2;
    if (bits > 4 * p)
        bits = 4 * p;
    Mp diff(0.0, bits);
    mpfr_sub(diff.get(), b.get(), a.get(), MPFR_RNDN);
    mp_set_prec(step, 53);
    mpfr_div_si(step.get(), diff.get(), n, MPFR_RNDN);
}

// A double's ulp at the larger bound, as a binary exponent.
long ulp_exponent(const Mp& a, const Mp& b)
{
    // A zero bound has no ulp of its own: below every double's exponent, it
    // leaves the other bound's (or the smallest subnormal's) to count.
    constexpr long below_doubles = -100000;
    long e = std::max(mp_exponent(a, below_doubles), mp_exponent(b, below_doubles));
    return std::max(e - 53, -1074L);
}

bool axis_held(const Mp& step, const Mp& a, const Mp& b)
{
    if (mpfr_zero_p(step.get()))
        return true;
    return mp_exponent(step, 0) - 1 >= ulp_exponent(a, b) + 3;
}

bool double_axis_held(double step, double a, double b)
{
    double big = std::max(std::fabs(a), std::fabs(b));
    double ulp = big < 0x1p-1022 ? 0x1p-1074 : std::ldexp(1.0, std::ilogb(big) - 52);
    return std::fabs(step) >= 8 * ulp;
}

View nearest_doubles(const DeepView& v)
{
    return {mp_double(v.minr), mp_double(v.maxr), mp_double(v.neg_maxi), mp_double(v.neg_mini)};
}

// The fewest whole words that hold every bound exactly and the bits the
// window needs: a window visited again has the precision of its first visit,
// however many zooms lay between.
mpfr_prec_t exact_precision(const DeepView& v, int width, int height)
{
    mpfr_prec_t bits = deep_view_precision(v, width, height);
    for (const Mp* b : {&v.minr, &v.maxr, &v.neg_maxi, &v.neg_mini})
        if (mpfr_regular_p(b->get()))
            bits = std::max(bits, mpfr_min_prec(b->get()));
    return (bits + 63) / 64 * 64;
}

// The working precision of a zoom's sums: the window's bits and the step's,
// with room for a carry, so that no sum rounds.
mpfr_prec_t zoom_precision(const DeepView& v, int width, int height)
{
    return std::max(prec_of(v), deep_view_precision(v, width, height)) + 64;
}

// Leaves doubles behind or comes back to them, whichever the new window
// needs; a deep window keeps only the bits it needs, which is exact.
void settle(DeepView& v, int width, int height)
{
    view = nearest_doubles(v);
    view_deep = !deep_view_held_by_doubles(v, width, height);
    if (view_deep) {
        set_prec(v, exact_precision(v, width, height));
        deep_view = v;
    }
}

} // namespace

ViewState view_state_save() { return view_state; }

void view_state_save_into(ViewState* state) { *state = view_state; }

void view_state_restore(const ViewState& state) { view_state = state; }

bool view_state_same(const ViewState& a, const ViewState& b)
{
    if (a.deep != b.deep)
        return false;
    if (!a.deep)
        return std::memcmp(&a.view, &b.view, sizeof(View)) == 0;
    const DeepView &p = a.deep_view, &q = b.deep_view;
    return mpfr_equal_p(p.minr.get(), q.minr.get()) && mpfr_equal_p(p.maxr.get(), q.maxr.get()) &&
           mpfr_equal_p(p.neg_maxi.get(), q.neg_maxi.get()) &&
           mpfr_equal_p(p.neg_mini.get(), q.neg_mini.get());
}

bool view_held_by_doubles(const View& v, int width, int height)
{
    const double sr = (v.maxr - v.minr) / width;
    const double si = (v.neg_mini - v.neg_maxi) / height;
    // Degenerate windows keep today's arithmetic and pictures.
    for (double d : {v.minr, v.maxr, v.neg_maxi, v.neg_mini, sr, si})
        if (!std::isfinite(d))
            return true;
    if (sr == 0 || si == 0)
        return true;
    return double_axis_held(sr, v.minr, v.maxr) && double_axis_held(si, v.neg_maxi, v.neg_mini);
}

void deep_view_steps(const DeepView& v, int width, int height, Mp& step_r, Mp& step_i)
{
    step_of(v.minr, v.maxr, width, step_r);
    step_of(v.neg_maxi, v.neg_mini, height, step_i);
}

bool deep_view_held_by_doubles(const DeepView& v, int width, int height)
{
    Mp sr, si;
    deep_view_steps(v, width, height, sr, si);
    return axis_held(sr, v.minr, v.maxr) && axis_held(si, v.neg_maxi, v.neg_mini);
}

long deep_view_span_bits(const DeepView& v, int width, int height)
{
    Mp sr, si;
    deep_view_steps(v, width, height, sr, si);
    // A zero step counts as exponent 0, above every deep step's, so that
    // the other axis decides; a zero bound as the step's, so that it adds
    // no bits.
    const long es = std::min(mp_exponent(sr, 0), mp_exponent(si, 0));
    long eb = es;
    for (const Mp* b : {&v.minr, &v.maxr, &v.neg_maxi, &v.neg_mini})
        eb = std::max(eb, mp_exponent(*b, es));
    // The step's 53 bits, a pixel number's 16, and a wide margin.
    return eb - es + 256;
}

mpfr_prec_t deep_view_precision(const DeepView& v, int width, int height)
{
    return mpfr_prec_t((deep_view_span_bits(v, width, height) + 63) / 64 * 64);
}

DeepFit deep_view_fit(const DeepView& v, int width, int height, long margin)
{
    Mp sr, si;
    deep_view_steps(v, width, height, sr, si);
    // A zero step counts as exponent 0: an axis without a width is drawn as
    // on doubles.
    const long er = mp_exponent(sr, 0), ei = mp_exponent(si, 0);
    if (er - 1 < deep_min_step_exponent - margin || ei - 1 < deep_min_step_exponent - margin)
        return DeepFit::past_deepest;
    // Past the 80-bit range the frame counts in units of the finer step, so
    // the coarser one must stay an 80-bit number of them (with room for its
    // square): a window far wider than high would be drawn all inside.
    const bool far = std::min(er, ei) - 1 < deep_far_step_exponent;
    if (far && std::labs(er - ei) > deep_far_axes_apart)
        return DeepFit::axes_apart;
    return DeepFit::fits;
}

void deep_view_derive_frame(int width, int height)
{
    DeepFrame& f = deep_frame;
    const DeepView& v = deep_view;
    deep_view_steps(v, width, height, f.step_r, f.step_i);
    f.prec = deep_view_precision(v, width, height);
    const mpfr_prec_t p = std::max(f.prec, prec_of(v)) + 64;
    mp_set_prec(f.centre_r, p);
    mp_set_prec(f.centre_i, p);
    mpfr_add(f.centre_r.get(), v.minr.get(), v.maxr.get(), MPFR_RNDN);
    mpfr_div_2ui(f.centre_r.get(), f.centre_r.get(), 1, MPFR_RNDN);
    mpfr_add(f.centre_i.get(), v.neg_maxi.get(), v.neg_mini.get(), MPFR_RNDN);
    mpfr_div_2ui(f.centre_i.get(), f.centre_i.get(), 1, MPFR_RNDN);
    // Past the 80-bit range, a pixel step of about 1 unit.
    const long es = std::min(mp_exponent(f.step_r, 0), mp_exponent(f.step_i, 0));
    f.unit_exponent = es - 1 < deep_far_step_exponent ? es : 0;
    deep_far_unit_exponent = f.unit_exponent;
    Mp d(0.0, p);
    auto in_units = [&](const Mp& value) {
        mpfr_mul_2si(d.get(), value.get(), -f.unit_exponent, MPFR_RNDN);
        return mp_long_double(d);
    };
    auto offset = [&](const Mp& bound, const Mp& centre) {
        mpfr_sub(d.get(), bound.get(), centre.get(), MPFR_RNDN);
        return in_units(d);
    };
    f.minr = offset(v.minr, f.centre_r);
    f.maxr = offset(v.maxr, f.centre_r);
    f.neg_maxi = offset(v.neg_maxi, f.centre_i);
    f.neg_mini = offset(v.neg_mini, f.centre_i);
    f.step_r_ld = in_units(f.step_r);
    f.step_i_ld = in_units(f.step_i);
}

namespace {

// The lanes in doubles serve plain values whose steps doubles hold, and
// rescaled differences past the 80-bit range (`far`): the one rule for the
// derivation and for the memory its reference is counted to take.
bool plain_lanes(bool far, long double step_r, long double step_i)
{
    return !far && deep_wide_holds(step_r, step_i);
}
bool lanes_serve(bool far, long double step_r, long double step_i)
{
    return plain_lanes(far, step_r, step_i) || far || render_paths.wide_rescaled_80;
}

} // namespace

bool deep_view_derive_reference()
{
    const DeepFrame& f = deep_frame;
    if (!deep_reference_compute(f.centre_r, f.centre_i, f.prec))
        return false;
    // Every pixel's dc lies within the corners' distance from the centre.
    const long double far_r = std::fmax(std::fabs(f.minr), std::fabs(f.maxr));
    const long double far_i = std::fmax(std::fabs(f.neg_maxi), std::fabs(f.neg_mini));
    const long double big = std::fmax(far_r, far_i), small = std::fmin(far_r, far_i);
    const long double q = big > 0 ? small / big : 0;
    long double radius = big * std::sqrt(1 + q * q) * (1 + 0x1p-10L);
    if (f.unit_exponent) {
        // Below the 80-bit range the smallest subnormal bounds it from above;
        // the series' terms past the first vanish there, and the steps from
        // the first index stand for it.
        radius = std::fmax(std::scalbn(radius, int(std::max<int64_t>(f.unit_exponent, -20000))),
                           std::numeric_limits<long double>::denorm_min());
        deep_series_compute(0);
    } else {
        deep_series_compute(radius);
    }
    const bool far = f.unit_exponent != 0;
    const bool lanes = lanes_serve(far, f.step_r_ld, f.step_i_ld);
    deep_steps_compute(radius, lanes);
    if (lanes)
        deep_wide_prepare(!plain_lanes(far, f.step_r_ld, f.step_i_ld));
    return true;
}

int64_t deep_view_reference_bytes(const DeepView& v, int width, int height)
{
    Mp sr, si;
    deep_view_steps(v, width, height, sr, si);
    // Past the 80-bit range as deep_view_derive_frame counts it.
    const long es = std::min(mp_exponent(sr, 0), mp_exponent(si, 0));
    const bool far = es - 1 < deep_far_step_exponent;
    return deep_reference_bytes_for(max_iter, deep_view_precision(v, width, height),
                                    lanes_serve(far, mp_long_double(sr), mp_long_double(si)));
}

namespace {

int64_t zooms = 0;           // deep zooms in so far; the command line's window is 0
bool replaying = false;      // the record decides, not the host's memory
int64_t replay_refused = -1; // the zoom it refused
char refusal[160];

// The reference's bytes for window v, beside the room the process has left.
const char* memory_refusal(const DeepView& v, int width, int height, const char* what)
{
    if (deep_view_held_by_doubles(v, width, height))
        return nullptr;
    if (replaying) {
        if (zooms != replay_refused)
            return nullptr;
        std::snprintf(refusal, sizeof refusal,
                      "%s: the recorded session had no memory for its reference orbit", what);
        return refusal;
    }
    const int64_t need = deep_view_reference_bytes(v, width, height) - deep_reference_bytes_held();
    const int64_t room = vpc_memory_free();
    if (need <= room)
        return nullptr;
    constexpr int64_t mib = int64_t(1) << 20;
    std::snprintf(refusal, sizeof refusal,
                  "%s: the reference orbit would need %lld MiB more, and this process may take %lld MiB",
                  what, (long long)((need + mib - 1) / mib), (long long)(room / mib));
    return refusal;
}

// The same, a refusal noted in the record and, when `tell`, on standard error.
const char* memory_refused(const DeepView& v, int width, int height, const char* what, bool tell = true)
{
    const char* refused = memory_refusal(v, width, height, what);
    if (refused && !replaying) {
        if (tell)
            std::fprintf(stderr, "%s\n", refused);
        vpc_record_note((std::string(deep_memory_note + 2) + std::to_string(zooms)).c_str());
    }
    return refused;
}

// A double View as the deep view holds it: doubles are exact in binary. A
// move from doubles takes the steps of the last render with it.
DeepView exactly(const View& v)
{
    DeepView d;
    set_prec(d, 64);
    mpfr_set_d(d.minr.get(), v.minr, MPFR_RNDN);
    mpfr_set_d(d.maxr.get(), v.maxr, MPFR_RNDN);
    mpfr_set_d(d.neg_maxi.get(), v.neg_maxi, MPFR_RNDN);
    mpfr_set_d(d.neg_mini.get(), v.neg_mini, MPFR_RNDN);
    set_prec(d, deep_view_precision(d, screen.width, screen.height));
    return d;
}

// Today's zoom_in on exact numbers: cr = minr + step_r x, the new bounds
// cr -+ step_r qw and ci -+ step_i qh. Refused past the deepest zoom.
const char* zoom_in_exact(const DeepView& v, const Mp& sr, const Mp& si, int x, int y, int width, int height)
{
    const mpfr_prec_t p = zoom_precision(v, width, height);
    DeepView n;
    set_prec(n, p);
    Mp c(0.0, p), t(0.0, p);
    mpfr_mul_si(t.get(), sr.get(), x, MPFR_RNDN);
    mpfr_add(c.get(), v.minr.get(), t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), sr.get(), width / 4, MPFR_RNDN);
    mpfr_sub(n.minr.get(), c.get(), t.get(), MPFR_RNDN);
    mpfr_add(n.maxr.get(), c.get(), t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), si.get(), y, MPFR_RNDN);
    mpfr_add(c.get(), v.neg_maxi.get(), t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), si.get(), height / 4, MPFR_RNDN);
    mpfr_sub(n.neg_maxi.get(), c.get(), t.get(), MPFR_RNDN);
    mpfr_add(n.neg_mini.get(), c.get(), t.get(), MPFR_RNDN);
    zooms++;
    switch (deep_view_fit(n, width, height)) {
    case DeepFit::fits: break;
    case DeepFit::past_deepest: return deep_zoom_refused;
    case DeepFit::axes_apart: return deep_zoom_axes_refused;
    }
    if (const char* refused = memory_refused(n, width, height, "zoom in refused"))
        return refused;
    settle(n, width, height);
    return nullptr;
}

} // namespace

const char* deep_zoom_in(int x, int y)
{
    Mp sr, si;
    deep_view_steps(deep_view, screen.width, screen.height, sr, si);
    return zoom_in_exact(deep_view, sr, si, x, y, screen.width, screen.height);
}

const char* deep_zoom_in_from(const View& v, int x, int y)
{
    return zoom_in_exact(exactly(v), Mp(step_r), Mp(step_i), x, y, screen.width, screen.height);
}

namespace {

// The window moved by dx and dy steps sr and si: each bound exactly, so the
// width and the steps stay and every pixel of the new window is one of the
// old one's or lies on its grid.
void pan_exact(const DeepView& v, const Mp& sr, const Mp& si, int dx, int dy, int width, int height)
{
    const mpfr_prec_t p = zoom_precision(v, width, height);
    DeepView n;
    set_prec(n, p);
    Mp t(0.0, p);
    mpfr_mul_si(t.get(), sr.get(), dx, MPFR_RNDN);
    mpfr_add(n.minr.get(), v.minr.get(), t.get(), MPFR_RNDN);
    mpfr_add(n.maxr.get(), v.maxr.get(), t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), si.get(), dy, MPFR_RNDN);
    mpfr_add(n.neg_maxi.get(), v.neg_maxi.get(), t.get(), MPFR_RNDN);
    mpfr_add(n.neg_mini.get(), v.neg_mini.get(), t.get(), MPFR_RNDN);
    settle(n, width, height);
}

} // namespace

void deep_pan(int dx, int dy)
{
    Mp sr, si;
    deep_view_steps(deep_view, screen.width, screen.height, sr, si);
    pan_exact(deep_view, sr, si, dx, dy, screen.width, screen.height);
}

void deep_pan_from(const View& v, int dx, int dy)
{
    pan_exact(exactly(v), Mp(step_r), Mp(step_i), dx, dy, screen.width, screen.height);
}

void deep_zoom_out(int x, int y)
{
    const int width = screen.width, height = screen.height;
    Mp sr, si;
    deep_view_steps(deep_view, width, height, sr, si);
    // One bit more above for the wider window; the bits below stay as they are.
    const mpfr_prec_t p = zoom_precision(deep_view, width, height);
    DeepView n;
    set_prec(n, p);
    Mp t(0.0, p);
    mpfr_mul_si(t.get(), sr.get(), x - width / 4, MPFR_RNDN);
    mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
    mpfr_sub(n.minr.get(), deep_view.minr.get(), t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), sr.get(), width, MPFR_RNDN);
    mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
    mpfr_add(n.maxr.get(), n.minr.get(), t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), si.get(), y - height / 4, MPFR_RNDN);
    mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
    mpfr_sub(n.neg_maxi.get(), deep_view.neg_maxi.get(), t.get(), MPFR_RNDN);
    mpfr_mul_si(t.get(), si.get(), height, MPFR_RNDN);
    mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
    mpfr_add(n.neg_mini.get(), n.neg_maxi.get(), t.get(), MPFR_RNDN);
    settle(n, width, height);
}

namespace {

// The precision a number written by deep_view_number was written at: the
// most whole words whose digits it holds.
mpfr_prec_t written_bits(const char* word)
{
    long digits = 0;
    for (const char* c = word; *c && *c != 'e' && *c != 'E'; c++)
        if (*c >= '0' && *c <= '9')
            digits++;
    mpfr_prec_t bits = 64;
    while (long(std::ceil(double(bits + 64) * log10_2)) + 2 <= digits && bits < mp_read_bits)
        bits += 64;
    return bits;
}

} // namespace

void deep_view_replay_memory() { replaying = true; }

void deep_view_memory_refuses(int64_t zoom) { replay_refused = zoom; }

bool deep_view_open(const char* const words[4], const double defaults[4], int width, int height,
                    const char** why)
{
    const char* unused = nullptr;
    if (!why)
        why = &unused;
    *why = deep_view_past_deepest;
    Mp b[4];
    bool below_range[4] = {false, false, false, false};
    mpfr_prec_t written = 64;
    for (int k = 0; k < 4; k++) {
        if (words[k]) {
            below_range[k] = !mp_read(b[k], words[k]);
            written = std::max(written, written_bits(words[k]));
        } else {
            b[k] = Mp(defaults[k]);
        }
    }
    // A bound below MPFR's range reads as 0: beside another 0 its axis is
    // narrower than any step the view can hold, which zero would hide.
    for (int k : {0, 2})
        if ((below_range[k] && mpfr_zero_p(b[k + 1].get())) ||
            (below_range[k + 1] && mpfr_zero_p(b[k].get())))
            return false;
    // The View's order: minr, maxr, -maxi, -mini; negation is exact.
    DeepView v;
    v.minr = b[0];
    v.maxr = b[1];
    v.neg_maxi = b[3];
    mpfr_neg(v.neg_maxi.get(), b[3].get(), MPFR_RNDN);
    v.neg_mini = b[2];
    mpfr_neg(v.neg_mini.get(), b[2].get(), MPFR_RNDN);
    const mpfr_prec_t read =
        std::max({prec_of(v), mpfr_get_prec(v.maxr.get()), mpfr_get_prec(v.neg_maxi.get()),
                  mpfr_get_prec(v.neg_mini.get())});
    set_prec(v, read);
    // Far past the deepest zoom, no rounding at these bits could bring the
    // window back, and the bits its span asks for (330 million for a step
    // of 2^-330000000) would take ten seconds to read at.
    if (const DeepFit fit = deep_view_fit(v, width, height, far_past_margin); fit != DeepFit::fits) {
        *why = fit == DeepFit::axes_apart ? deep_view_axes_apart : deep_view_past_deepest;
        return false;
    }
    // The words once more, each rounded once to the bits the window needs.
    const mpfr_prec_t bits = std::max(deep_view_precision(v, width, height), written);
    Mp* const into[4] = {&v.minr, &v.maxr, &v.neg_mini, &v.neg_maxi};
    for (int k = 0; k < 4; k++) {
        if (words[k]) {
            mp_read_at(*into[k], words[k], bits);
            if (k >= 2)
                mpfr_neg(into[k]->get(), into[k]->get(), MPFR_RNDN);
        }
    }
    set_prec(v, bits);
    if (const DeepFit fit = deep_view_fit(v, width, height); fit != DeepFit::fits) {
        *why = fit == DeepFit::axes_apart ? deep_view_axes_apart : deep_view_past_deepest;
        return false;
    }
    *why = memory_refused(v, width, height, "the window is refused", false);
    if (*why)
        return false;
    settle(v, width, height);
    return true;
}

std::string deep_view_number(const Mp& bound)
{
    return mp_write(bound, mpfr_get_prec(bound.get()));
}

double deep_view_log2_width()
{
    const DeepView& v = deep_view;
    Mp width(0.0, prec_of(v) + 64);
    mpfr_sub(width.get(), v.maxr.get(), v.minr.get(), MPFR_RNDN);
    mpfr_abs(width.get(), width.get(), MPFR_RNDN);
    mpfr_log2(width.get(), width.get(), MPFR_RNDN);
    return mp_double(width);
}

int deep_view_step_decimals(DeepAxis axis)
{
    const bool imaginary = axis == DeepAxis::imaginary;
    Mp sr, si;
    deep_view_steps(deep_view, screen.width, screen.height, sr, si);
    Mp d = imaginary ? si : sr;
    // An axis without a width shows every digit its bounds hold, as the
    // doubles' title does with all of a double's.
    if (mpfr_zero_p(d.get()))
        return int(std::ceil(double(prec_of(deep_view)) * log10_2));
    mpfr_abs(d.get(), d.get(), MPFR_RNDN);
    mpfr_log10(d.get(), d.get(), MPFR_RNDN);
    return std::max(0, int(std::ceil(-mp_double(d))));
}

std::string deep_view_centre_text(DeepAxis axis, int decimals)
{
    const bool imaginary = axis == DeepAxis::imaginary;
    const DeepView& v = deep_view;
    Mp c(0.0, prec_of(v) + 64);
    if (imaginary) {
        mpfr_add(c.get(), v.neg_maxi.get(), v.neg_mini.get(), MPFR_RNDN);
        mpfr_neg(c.get(), c.get(), MPFR_RNDN);
    } else {
        mpfr_add(c.get(), v.minr.get(), v.maxr.get(), MPFR_RNDN);
    }
    mpfr_div_2ui(c.get(), c.get(), 1, MPFR_RNDN);
    char* text = nullptr;
    if (mpfr_asprintf(&text, "%.*Rf", decimals, c.get()) < 0)
        return "";
    std::string out = text;
    mpfr_free_str(text);
    return out;
}
