#pragma once
// A complex number whose exponent does not run out: (re + i im) 2^e, the
// parts 80-bit mantissas sharing one integer exponent. Normalised values have
// max(|re|, |im|) in [1, 2), or both parts 0. Only the far kernel's uncommon
// steps use it (a rebase, a reference point too small for 80 bits); the
// common step stays a plain 80-bit step on the mantissas.
#include <cmath>
#include <cstdint>

struct FarComplex {
    long double re, im;
    int64_t e;
};

// x 2^e in 80 bits. e is clamped to +-far_shift_limit before it meets
// scalbn's int, so that no exponent can wrap (to the deepest zoom they stay
// within about +-800,000, a square's of 2^-400000). The clamp changes no
// result: every x scaled here is below 2^1100 (normalised parts below 2,
// their squares' sums below 8, the far orbit's W below about 2^1025), so
// 2^-20000 x rounds to 0 as x 2^e does for every e below it; the only
// shifts up by 20000 or more (a norm, dc in units of a far smaller d) scale
// a pair whose larger part, at least 1, overflows either way.
constexpr int64_t far_shift_limit = 20000;

inline long double far_scale(long double x, int64_t e)
{
    const int64_t c = e < -far_shift_limit  ? -far_shift_limit
                      : e > far_shift_limit ? far_shift_limit
                                            : e;
    return std::scalbn(x, int(c));
}

inline FarComplex far_normalised(long double re, long double im, int64_t e)
{
    const long double a = std::fmax(std::fabs(re), std::fabs(im));
    if (a == 0 || !std::isfinite(a))
        return {re, im, a == 0 ? 0 : e};
    const int k = std::ilogb(a);
    return {std::scalbn(re, -k), std::scalbn(im, -k), e + k};
}

inline bool far_zero(const FarComplex& a) { return a.re == 0 && a.im == 0; }

inline FarComplex far_add(const FarComplex& a, const FarComplex& b)
{
    if (far_zero(a))
        return b;
    if (far_zero(b))
        return a;
    if (a.e >= b.e)
        return far_normalised(a.re + far_scale(b.re, b.e - a.e), a.im + far_scale(b.im, b.e - a.e), a.e);
    return far_normalised(far_scale(a.re, a.e - b.e) + b.re, far_scale(a.im, a.e - b.e) + b.im, b.e);
}

inline FarComplex far_mul(const FarComplex& a, const FarComplex& b)
{
    return far_normalised(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re, a.e + b.e);
}

// |a|^2 < |b|^2, exactly as the mantissas' squares compare.
inline bool far_smaller(const FarComplex& a, const FarComplex& b)
{
    if (far_zero(b))
        return false;
    if (far_zero(a))
        return true;
    const long double na = a.re * a.re + a.im * a.im, nb = b.re * b.re + b.im * b.im;
    // Normalised squares lie in [1, 8): three binary places decide alone.
    const int64_t shift = 2 * (a.e - b.e);
    if (shift >= 3)
        return false;
    if (shift <= -3)
        return true;
    return std::scalbn(na, int(shift)) < nb;
}

// |a|^2 as an 80-bit number (0 below its range).
inline long double far_norm(const FarComplex& a)
{
    return far_scale(a.re * a.re + a.im * a.im, 2 * a.e);
}
