// The batch's window arithmetic on exact binary numbers (MPFR, through Mp).
#include "batch/batch_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

mpfr_prec_t prec(const Mp& a) { return mpfr_get_prec(a.get()); }

// The lowest and highest binary places of a non-zero number.
long low_place(const Mp& a) { return mp_exponent(a, 0) - long(prec(a)); }
long high_place(const Mp& a) { return mp_exponent(a, 0); }

// a + b without rounding: enough bits for both numbers' places.
Mp exact_sum(const Mp& a, const Mp& b)
{
    if (mpfr_zero_p(a.get()))
        return b;
    if (mpfr_zero_p(b.get()))
        return a;
    long hi = std::max(high_place(a), high_place(b)) + 1;
    long lo = std::min(low_place(a), low_place(b));
    Mp s(0.0, mpfr_prec_t(hi - lo + 1));
    mpfr_add(s.get(), a.get(), b.get(), MPFR_RNDN);
    return s;
}

Mp exact_negative(const Mp& a)
{
    Mp n = a;
    mpfr_neg(n.get(), n.get(), MPFR_RNDN);
    return n;
}

// k * s exactly: a whole number of pixels below 2^62 needs 63 bits more.
Mp exact_multiple(const Mp& s, long k)
{
    Mp t(0.0, prec(s) + 64);
    mpfr_mul_si(t.get(), s.get(), k, MPFR_RNDN);
    return t;
}

Mp plus_pixels(const Mp& edge, const Mp& step, long pixels)
{
    return exact_sum(edge, exact_multiple(step, pixels));
}

// The bits that hold a frame's bounds to far below its pixels: the span
// from its largest bound to its step, a step's 53 bits and a wide margin.
mpfr_prec_t frame_bits(const DeepView& w)
{
    return mpfr_prec_t(deep_view_span_bits(w, 1 << 16, 1 << 16));
}

// One axis of a zoom frame: f + r^t (a - f), f the homothety's fixed point.
void zoom_axis(const Mp& lo_s, const Mp& hi_s, const Mp& lo_e, const Mp& hi_e, double t,
               mpfr_prec_t p, Mp* lo, Mp* hi)
{
    Mp ws(0.0, p), we(0.0, p), r(0.0, p), f(0.0, p), rt(0.0, p), d(0.0, p), one_minus(0.0, p);
    mpfr_sub(ws.get(), hi_s.get(), lo_s.get(), MPFR_RNDN);
    mpfr_sub(we.get(), hi_e.get(), lo_e.get(), MPFR_RNDN);
    mpfr_div(r.get(), we.get(), ws.get(), MPFR_RNDN);
    // f = (lo_e - r lo_s) / (1 - r)
    mpfr_mul(d.get(), r.get(), lo_s.get(), MPFR_RNDN);
    mpfr_sub(f.get(), lo_e.get(), d.get(), MPFR_RNDN);
    mpfr_ui_sub(one_minus.get(), 1, r.get(), MPFR_RNDN);
    mpfr_div(f.get(), f.get(), one_minus.get(), MPFR_RNDN);
    // r^t = 2^(t log2 r)
    mpfr_log2(rt.get(), r.get(), MPFR_RNDN);
    Mp tt(t, 53);
    mpfr_mul(rt.get(), rt.get(), tt.get(), MPFR_RNDN);
    mpfr_exp2(rt.get(), rt.get(), MPFR_RNDN);
    mp_set_prec(*lo, p);
    mp_set_prec(*hi, p);
    mpfr_sub(d.get(), lo_s.get(), f.get(), MPFR_RNDN);
    mpfr_mul(d.get(), d.get(), rt.get(), MPFR_RNDN);
    mpfr_add(lo->get(), f.get(), d.get(), MPFR_RNDN);
    mpfr_sub(d.get(), hi_s.get(), f.get(), MPFR_RNDN);
    mpfr_mul(d.get(), d.get(), rt.get(), MPFR_RNDN);
    mpfr_add(hi->get(), f.get(), d.get(), MPFR_RNDN);
}

View nearest_doubles(const DeepView& w)
{
    return {mp_double(w.minr), mp_double(w.maxr), mp_double(w.neg_maxi), mp_double(w.neg_mini)};
}

std::string double_word(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

} // namespace

DeepView batch_screen(const DeepView& w, const Mp& step_r, const Mp& step_i, long x, long y,
                      int cols, int rows)
{
    DeepView s;
    s.minr = plus_pixels(w.minr, step_r, x);
    s.maxr = plus_pixels(w.minr, step_r, x + cols);
    s.neg_maxi = plus_pixels(w.neg_maxi, step_i, y);
    s.neg_mini = plus_pixels(w.neg_maxi, step_i, y + rows);
    return s;
}

double batch_doublings(const DeepView& start, const DeepView& end, bool imaginary)
{
    const Mp& a0 = imaginary ? start.neg_maxi : start.minr;
    const Mp& a1 = imaginary ? start.neg_mini : start.maxr;
    const Mp& b0 = imaginary ? end.neg_maxi : end.minr;
    const Mp& b1 = imaginary ? end.neg_mini : end.maxr;
    Mp ws = exact_sum(a1, exact_negative(a0)), we = exact_sum(b1, exact_negative(b0));
    mpfr_abs(ws.get(), ws.get(), MPFR_RNDN);
    mpfr_abs(we.get(), we.get(), MPFR_RNDN);
    if (mpfr_zero_p(we.get()) || mpfr_zero_p(ws.get()))
        return mpfr_zero_p(we.get()) && !mpfr_zero_p(ws.get()) ? INFINITY : 0;
    Mp q(0.0, 64);
    mpfr_div(q.get(), ws.get(), we.get(), MPFR_RNDN);
    mpfr_log2(q.get(), q.get(), MPFR_RNDN);
    return mp_double(q);
}

DeepView batch_zoom_frame(const DeepView& start, const DeepView& end, long k, long frames)
{
    if (k == 0)
        return start;
    if (k == frames)
        return end;
    // Bits for the end window's every place, the depth between and a margin.
    const double depth =
        std::max(batch_doublings(start, end, false), batch_doublings(start, end, true));
    mpfr_prec_t p = std::max(frame_bits(end), frame_bits(start)) + mpfr_prec_t(depth) + 128;
    for (const Mp* b : {&start.minr, &start.maxr, &start.neg_maxi, &start.neg_mini, &end.minr,
                        &end.maxr, &end.neg_maxi, &end.neg_mini})
        p = std::max(p, prec(*b) + 64);
    const double t = double(k) / double(frames);
    DeepView w;
    zoom_axis(start.minr, start.maxr, end.minr, end.maxr, t, p, &w.minr, &w.maxr);
    zoom_axis(start.neg_maxi, start.neg_mini, end.neg_maxi, end.neg_mini, t, p, &w.neg_maxi, &w.neg_mini);
    // Rounded once to the bits the frame needs, so its numbers stay short.
    const mpfr_prec_t bits = frame_bits(w);
    for (Mp* b : {&w.minr, &w.maxr, &w.neg_maxi, &w.neg_mini})
        mp_set_prec(*b, bits);
    return w;
}

DeepView batch_square(const DeepView& w, int width, int height, double* widened, bool* imaginary)
{
    *widened = 1;
    *imaginary = false;
    Mp wr = exact_sum(w.maxr, exact_negative(w.minr));
    Mp wi = exact_sum(w.neg_mini, exact_negative(w.neg_maxi));
    if (!mpfr_regular_p(wr.get()) || !mpfr_regular_p(wi.get()))
        return w;
    mpfr_prec_t p = frame_bits(w);
    for (const Mp* b : {&w.minr, &w.maxr, &w.neg_maxi, &w.neg_mini, const_cast<const Mp*>(&wr),
                        const_cast<const Mp*>(&wi)})
        p = std::max(p, prec(*b));
    p += 64;
    // |wr| h against |wi| w, exactly: the larger is the axis whose pixels are
    // coarser, which keeps its extent.
    Mp a(0.0, p), b(0.0, p), q(0.0, 64);
    mpfr_abs(a.get(), wr.get(), MPFR_RNDN);
    mpfr_mul_si(a.get(), a.get(), height, MPFR_RNDN);
    mpfr_abs(b.get(), wi.get(), MPFR_RNDN);
    mpfr_mul_si(b.get(), b.get(), width, MPFR_RNDN);
    mpfr_div(q.get(), a.get(), b.get(), MPFR_RNDN);
    const double ratio = mp_double(q);
    if (std::fabs(ratio - 1) <= 0x1p-32)
        return w;
    *imaginary = ratio > 1;
    *widened = *imaginary ? ratio : 1 / ratio;
    // The grown axis: its centre, plus and minus half the other's extent
    // scaled to its pixels, with the sign its bounds had.
    const Mp& lo = *imaginary ? w.neg_maxi : w.minr;
    const Mp& hi = *imaginary ? w.neg_mini : w.maxr;
    Mp centre = exact_sum(lo, hi), half(0.0, p);
    mpfr_div_2ui(centre.get(), centre.get(), 1, MPFR_RNDN);
    mpfr_div_si(half.get(), *imaginary ? a.get() : b.get(), 2 * (*imaginary ? width : height), MPFR_RNDN);
    if (mpfr_sgn((*imaginary ? wi : wr).get()) < 0)
        mpfr_neg(half.get(), half.get(), MPFR_RNDN);
    DeepView out = w;
    Mp& out_lo = *imaginary ? out.neg_maxi : out.minr;
    Mp& out_hi = *imaginary ? out.neg_mini : out.maxr;
    mp_set_prec(out_lo, p);
    mp_set_prec(out_hi, p);
    mpfr_sub(out_lo.get(), centre.get(), half.get(), MPFR_RNDN);
    mpfr_add(out_hi.get(), centre.get(), half.get(), MPFR_RNDN);
    return out;
}

std::string batch_exact_decimal(const Mp& a)
{
    if (mpfr_zero_p(a.get()))
        return "0";
    // m 2^-k with m below 2^p is m 5^k / 10^k: at most 0.302 p + 0.699 k digits.
    const long p = long(prec(a)), k = std::max(0L, p - mp_exponent(a, 0));
    const size_t digits = size_t(std::ceil(log10_2 * double(p) + (1 - log10_2) * double(k))) + 2;
    return mp_write_digits(a, digits, true);
}

namespace {

bool held_by_doubles(const View& v, int width, int height)
{
    const double sr = v.maxr - v.minr, si = v.neg_mini - v.neg_maxi;
    return view_held_by_doubles(v, width, height) && sr != 0 && si != 0;
}

} // namespace

bool batch_window_deep(const DeepView& w, int width, int height)
{
    return !held_by_doubles(nearest_doubles(w), width, height);
}

DeepView batch_window_as_written(const DeepView& w, int width, int height)
{
    const View v = nearest_doubles(w);
    if (!held_by_doubles(v, width, height))
        return w;
    return {Mp(v.minr), Mp(v.maxr), Mp(v.neg_maxi), Mp(v.neg_mini)};
}

void batch_window_words(const DeepView& w, int width, int height, std::string words[4])
{
    const View v = nearest_doubles(w);
    if (held_by_doubles(v, width, height)) {
        words[0] = double_word(v.minr);
        words[1] = double_word(v.maxr);
        words[2] = double_word(-v.neg_mini);
        words[3] = double_word(-v.neg_maxi);
        return;
    }
    words[0] = batch_exact_decimal(w.minr);
    words[1] = batch_exact_decimal(w.maxr);
    words[2] = batch_exact_decimal(exact_negative(w.neg_mini));
    words[3] = batch_exact_decimal(exact_negative(w.neg_maxi));
}
