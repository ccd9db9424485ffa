#pragma once
// A thin value layer over MPFR: one number that copies, assigns and frees
// itself, so that records holding them (a deep view) are plain values.
// A copy and an assignment take the source's precision along with its value
// (an assignment re-initialises the target at it); there are no move
// operations, so a move copies too.
#include <mpfr.h>

#include <string>

class Mp {
  public:
    Mp()
    {
        mpfr_init2(v_, 53);
        mpfr_set_zero(v_, 1);
    }
    explicit Mp(double d, mpfr_prec_t prec = 53)
    {
        mpfr_init2(v_, prec);
        mpfr_set_d(v_, d, MPFR_RNDN);
    }
    Mp(const Mp& o)
    {
        mpfr_init2(v_, mpfr_get_prec(o.v_));
        mpfr_set(v_, o.v_, MPFR_RNDN);
    }
    Mp& operator=(const Mp& o)
    {
        if (this != &o) {
            mpfr_set_prec(v_, mpfr_get_prec(o.v_));
            mpfr_set(v_, o.v_, MPFR_RNDN);
        }
        return *this;
    }
    ~Mp() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }

  private:
    mpfr_t v_;
};

// What ends the run when MPFR's numbers cannot be allocated, on any thread.
// GMP wants its allocation never to fail back to it, so this layer cannot
// report one: the program installs its end here, which must not return
// (without one, the process aborts as GMP itself would).
using MpFailure = void (*)();
void mp_on_failure(MpFailure end);

// Decimal digits a bit is worth.
constexpr double log10_2 = 0.30102999566398120;

// Exact at `prec` bits when the value fits; otherwise rounded to nearest.
void mp_set_prec(Mp& a, mpfr_prec_t prec);
double mp_double(const Mp& a);
long double mp_long_double(const Mp& a);
// The binary exponent (a value in [2^(e-1), 2^e)); `zero` for 0, NaN,
// infinity. 0 is also the exponent of a value in [1/2, 1): a caller picks a
// `zero` that its comparison treats right (see each call).
long mp_exponent(const Mp& a, long zero);
// Reads a word as strtod does (the number at its start, 0 when none) with
// enough bits for all of its digits, at most mp_read_bits. False when the
// number is not 0 but lies below MPFR's exponent range (about 2^-1073741823)
// and so reads as 0.
constexpr mpfr_prec_t mp_read_bits = mpfr_prec_t(1) << 19;
bool mp_read(Mp& a, const char* word);
// The same, rounded once to `bits`.
bool mp_read_at(Mp& a, const char* word, mpfr_prec_t bits);
// Decimal digits that give `a` back when read and rounded to `bits` bits.
std::string mp_write(const Mp& a, mpfr_prec_t bits);
// `a` in `digits` significant decimal digits, d.ddd e N, its trailing zeros
// dropped when `trim_zeros`.
std::string mp_write_digits(const Mp& a, size_t digits, bool trim_zeros);
