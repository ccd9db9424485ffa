#pragma once
// The reference orbit of a deep render: Z_0 = 0, Z_1 = C, Z_2, ... iterated
// in MPFR at the view's precision and kept in 80 bits, for every point of the
// picture to be iterated as a small difference from it.
#include <cstdint>

#include "deep/mp.h"
#include "kernel/kernel.h"

using DeepPoint = OrbitPoint<long double>;

// The most orbit points kept (64 MiB); past the end pixels rebase.
constexpr int64_t deep_reference_capacity = (int64_t(64) << 20) / int64_t(sizeof(DeepPoint));

// Z_0 .. Z_{deep_reference_length - 1}; the last is the first that escaped
// (|Z|^2 > 16), the limit's, or the capacity's.
extern const DeepPoint* deep_reference;
extern int64_t deep_reference_length;
// Changes whenever the orbit does, for what is derived from it.
extern uint64_t deep_reference_generation;
// The stored orbit's own period once it has settled on an attracting cycle
// (a reference inside the set): Z_i == Z_{i + period}, bit for bit, for every
// i from period_start with i + period at most the last index, over at least
// three periods, and |prod 2 Z| over the period below 1; 0 otherwise. A
// settled orbit is computed no further: the kernel takes it as going round
// its last period for ever. An orbit that repeats on a repelling cycle only
// seems to: the exact one leaves it.
extern int64_t deep_reference_period, deep_reference_period_start;

// The same points each split into two doubles, hi + lo, whose sum in 80 bits
// is the point to the bit (two cheap loads instead of one slow one); null
// when some point does not split so (too small for the lower half).
struct DeepSplitPoint {
    double re_hi, re_lo, im_hi, im_lo;
};
extern const DeepSplitPoint* deep_reference_split;
// Splits v so; false when hi + lo is not v.
bool deep_split(long double v, double* hi, double* lo);

// The orbit of C = (cr, ci) (the imaginary part as the View stores it) at
// `prec` bits, up to max_iter + 8 iterations (a continued call can run a
// block past the limit). Recomputed only when C, prec or max_iter changed.
// False when the memory for it could not be had: nothing is kept, and the
// caller says so and ends.
bool deep_reference_compute(const Mp& cr, const Mp& ci, mpfr_prec_t prec);
// The bytes the orbit takes at the current limit.
int64_t deep_reference_bytes_wanted();
// Everything a render's reference takes at `limit` and `prec` bits, worked
// out before it is computed: the points in 80 bits and split in doubles,
// the steps over them (and the lanes' tables in doubles), the MPFR numbers.
// The few points kept with their own exponent past the 80-bit range are
// left out.
int64_t deep_reference_bytes_for(int limit, mpfr_prec_t prec, bool lanes);
// What of it is allocated already and would be reused: the points' tables.
int64_t deep_reference_bytes_held();
// The centre the reference was last computed at, and its precision.
bool deep_reference_is(const Mp& cr, const Mp& ci, mpfr_prec_t prec);
// Forgets the orbit, so that the next compute runs again (the benchmarks).
void deep_reference_forget();
