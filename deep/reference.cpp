// The reference orbit in MPFR, kept in 80 bits.
#include "deep/reference.h"

#include <cmath>
#include <cstdlib>

#include "deep/far.h"
#include "deep/steps.h"
#include "kernel/kernel.h"

const DeepPoint* deep_reference = nullptr;
int64_t deep_reference_length = 0;
uint64_t deep_reference_generation = 0;
const DeepSplitPoint* deep_reference_split = nullptr;
int64_t deep_reference_period = 0, deep_reference_period_start = 0;

namespace {

DeepPoint* storage = nullptr;
int64_t allocated = 0;
bool valid = false;
Mp last_cr, last_ci;
mpfr_prec_t last_prec = 0;
int last_max_iter = 0;

// Z_0 to Z_{limit + 8}: a call continued from the limit runs one block past it.
int64_t wanted(int limit = max_iter)
{
    int64_t n = int64_t(limit) + 9;
    if (n < 2)
        n = 2;
    return n < deep_reference_capacity ? n : deep_reference_capacity;
}

bool same(const DeepPoint& a, const DeepPoint& b) { return a.re == b.re && a.im == b.im; }

// Whether the cycle of p points from `first` attracts: the modulus of its
// multiplier, the product of 2 Z over it, at most 1 - 2^-20 (summed as
// logarithms, which neither overflow nor underflow). The sum carries a few
// roundings of 2^-64 a term (p is below 2^21): far inside the margin. A
// cycle that near neutral pulls the orbit in by under 2^-20 a period and
// repeats in 80 bits only after some 2^24 periods, so the margin costs the
// early stop next to nothing.
bool attracting(int64_t first, int64_t p)
{
    static const long double most = std::log2(1 - 0x1p-20L);
    long double log2_multiplier = 0;
    for (int64_t k = first; k < first + p; k++) {
        const long double r = storage[k].re, i = storage[k].im;
        if (r == 0 && i == 0)
            return true;
        const long double m = std::fmax(std::fabs(r), std::fabs(i));
        log2_multiplier += 1 + std::log2(m) + 0.5L * std::log2((r / m) * (r / m) + (i / m) * (i / m));
    }
    return log2_multiplier <= most;
}

// The smallest period the stored orbit's end repeats with over at least
// three periods, and where the repeating begins; none unless the cycle
// attracts (beside a Misiurewicz point the stored points repeat for a while
// on a repelling one). Most candidates fail at the first comparison, so this
// costs about one pass over the orbit.
void find_period(int64_t length)
{
    deep_reference_period = 0;
    deep_reference_period_start = 0;
    const int64_t end = length - 1;
    for (int64_t p = 1; 3 * p <= end; p++) {
        if (!same(storage[end], storage[end - p]))
            continue;
        int64_t k = end;
        while (k - p >= 1 && same(storage[k], storage[k - p]))
            k--;
        // Z_i == Z_{i + p} for i from k + 1 - p to end - p.
        if (end - k >= 2 * p) {
            // The first period found decides: a longer one is as a rule a
            // multiple of it, its multiplier a power of this one's. Going on
            // would scan the whole repeat again for every multiple (an orbit
            // on -2 or i exactly repeats to the limit); no period is always
            // sound, only slower.
            if (attracting(end - p + 1, p)) {
                deep_reference_period = p;
                deep_reference_period_start = k + 1 - p;
            }
            return;
        }
    }
}

DeepSplitPoint* split_storage = nullptr;
int64_t split_allocated = 0;

void split_all(int64_t length)
{
    deep_reference_split = nullptr;
    if (length > split_allocated) {
        std::free(split_storage);
        split_storage =
            static_cast<DeepSplitPoint*>(std::malloc(size_t(length) * sizeof(DeepSplitPoint)));
        split_allocated = split_storage ? length : 0;
        if (!split_storage)
            return;
    }
    for (int64_t k = 0; k < length; k++) {
        DeepSplitPoint& p = split_storage[k];
        if (!deep_split(storage[k].re, &p.re_hi, &p.re_lo) ||
            !deep_split(storage[k].im, &p.im_hi, &p.im_lo))
            return;
    }
    deep_reference_split = split_storage;
}

} // namespace

bool deep_split(long double v, double* hi, double* lo)
{
    *hi = double(v);
    *lo = double(v - *hi);
    const long double sum = (long double)*hi + *lo;
    return sum == v && std::signbit(sum) == std::signbit(v);
}

bool deep_reference_is(const Mp& cr, const Mp& ci, mpfr_prec_t prec)
{
    return valid && prec == last_prec && max_iter == last_max_iter &&
           mpfr_equal_p(cr.get(), last_cr.get()) && mpfr_equal_p(ci.get(), last_ci.get());
}

void deep_reference_forget()
{
    valid = false;
    deep_reference_split = nullptr;
    deep_reference_generation++;
}

int64_t deep_reference_bytes_wanted() { return wanted() * int64_t(sizeof(DeepPoint)); }

int64_t deep_reference_bytes_for(int limit, mpfr_prec_t prec, bool lanes)
{
    const int64_t n = wanted(limit);
    // The iteration's five MPFR numbers and the scratch of their products.
    const int64_t limbs =
        16 * int64_t(sizeof(mp_limb_t)) * ((int64_t(prec) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    return n * int64_t(sizeof(DeepPoint) + sizeof(DeepSplitPoint)) + deep_steps_bytes_for(n, lanes) + limbs;
}

int64_t deep_reference_bytes_held()
{
    return allocated * int64_t(sizeof(DeepPoint)) + split_allocated * int64_t(sizeof(DeepSplitPoint));
}

bool deep_reference_compute(const Mp& cr, const Mp& ci, mpfr_prec_t prec)
{
    if (deep_reference_is(cr, ci, prec))
        return true;
    const int64_t want = wanted();
    // Sized by the limit, which is fixed at start-up: the first deep render
    // allocates, later ones reuse.
    if (want > allocated) {
        std::free(storage);
        storage = static_cast<DeepPoint*>(std::malloc(size_t(want) * sizeof(DeepPoint)));
        allocated = storage ? want : 0;
        if (!storage) {
            valid = false;
            return false;
        }
    }
    deep_reference_period = 0;
    mpfr_t zr, zi, rr, ii, t;
    mpfr_inits2(prec, zr, zi, rr, ii, t, (mpfr_ptr) nullptr);
    mpfr_set_zero(zr, 1);
    mpfr_set_zero(zi, 1);
    storage[0] = {0.0L, 0.0L};
    deep_far_reference_begin();
    deep_far_reference_note(0, zr, zi);
    int64_t length = want;
    // A settled orbit is looked for at doubling lengths: the passes over the
    // stored points cost about twice one pass, nothing beside MPFR's work.
    int64_t look = 64;
    for (int64_t k = 1; k < want; k++) {
        mpfr_sqr(rr, zr, MPFR_RNDN);
        mpfr_sqr(ii, zi, MPFR_RNDN);
        mpfr_mul(t, zr, zi, MPFR_RNDN);
        mpfr_sub(zr, rr, ii, MPFR_RNDN);
        mpfr_add(zr, zr, cr.get(), MPFR_RNDN);
        mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
        mpfr_add(zi, t, ci.get(), MPFR_RNDN);
        const long double re = mpfr_get_ld(zr, MPFR_RNDN), im = mpfr_get_ld(zi, MPFR_RNDN);
        storage[k] = {re, im};
        deep_far_reference_note(k, zr, zi);
        // Past radius 4 the reference is of no more use: pixels there rebase.
        if (!(re * re + im * im <= kernel_escape_norm)) {
            length = k + 1;
            break;
        }
        if (k == look) {
            look *= 2;
            find_period(k + 1);
            if (deep_reference_period) {
                length = k + 1;
                break;
            }
        }
    }
    mpfr_clears(zr, zi, rr, ii, t, (mpfr_ptr) nullptr);
    split_all(length);
    deep_reference = storage;
    deep_reference_length = length;
    deep_reference_generation++;
    if (!deep_reference_period)
        find_period(length);
    last_cr = cr;
    last_ci = ci;
    last_prec = prec;
    last_max_iter = max_iter;
    valid = true;
    return true;
}
