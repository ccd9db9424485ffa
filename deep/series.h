#pragma once
// The first iterations of a deep view done once for every pixel: while the
// orbits stay close to the reference, a pixel's difference d_n is a
// polynomial in its dc, and its first few terms, whose coefficients follow
// from the reference orbit, give d_n to the 80-bit kernel's own precision.
// A pixel then starts the kernel `skip` iterations in (published as series
// approximation).
#include <cstdint>

constexpr int deep_series_terms = 6;

// The coefficients of u^1 .. u^terms at iteration 1 + skip, with u = dc /
// radius; skip is a whole number of the kernel's blocks of eight, 0 when the
// series stands for none.
struct DeepSeries {
    uint64_t reference; // the reference orbit's generation it was made from
    long double radius;
    int64_t skip;
    long double re[deep_series_terms], im[deep_series_terms];
};
extern DeepSeries deep_series;

// From the current reference orbit, for every dc with |dc| <= radius: the
// most iterations that keep the series' remainder below the kernel's
// rounding at the radius, that no pixel escapes or rebases within and that
// stay below the limit.
void deep_series_compute(long double radius);
// d at iteration 1 + skip for this dc; false when the series does not serve
// it (another reference, dc outside the radius, no skip).
bool deep_series_start(long double dcr, long double dci, long double* dr, long double* di);
