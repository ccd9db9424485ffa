// The number layer's conversions: precision, exponents, text.
#include "deep/mp.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<MpFailure> failure{nullptr};

// GMP's allocator must not return a failure, so the number layer cannot hand
// one back to its caller: it hands it to the end the program installed.
[[noreturn]] void numbers_failed()
{
    if (MpFailure end = failure.load())
        end();
    std::abort(); // no end installed, or one that returned: as GMP's own
}

void* allocate(size_t size)
{
    void* p = std::malloc(size);
    if (!p && size)
        numbers_failed();
    return p;
}

void* reallocate(void* p, size_t, size_t size)
{
    void* q = std::realloc(p, size);
    if (!q && size)
        numbers_failed();
    return q;
}

void release(void* p, size_t) { std::free(p); }

[[maybe_unused]] const bool allocator_set =
    (mp_set_memory_functions(allocate, reallocate, release), true);

} // namespace

void mp_on_failure(MpFailure end) { failure.store(end); }

void mp_set_prec(Mp& a, mpfr_prec_t prec) { mpfr_prec_round(a.get(), prec, MPFR_RNDN); }

double mp_double(const Mp& a) { return mpfr_get_d(a.get(), MPFR_RNDN); }

long double mp_long_double(const Mp& a) { return mpfr_get_ld(a.get(), MPFR_RNDN); }

long mp_exponent(const Mp& a, long zero)
{
    if (!mpfr_regular_p(a.get()))
        return zero;
    return long(mpfr_get_exp(a.get()));
}

bool mp_read(Mp& a, const char* word)
{
    // Every digit counts, up to well past the deepest view's precision: more
    // could not move the one rounding to the view's bits, only slow the read.
    size_t length = std::strlen(word);
    return mp_read_at(a, word, length < mp_read_bits / 4 ? mpfr_prec_t(length) * 4 + 128 : mp_read_bits);
}

bool mp_read_at(Mp& a, const char* word, mpfr_prec_t bits)
{
    mpfr_set_prec(a.get(), bits);
    // Exactly the number strtod reads at the word's start (MPFR would also
    // take '@' exponents and binary), 0 when there is none.
    char* end = nullptr;
    std::strtod(word, &end);
    const std::string number(word, size_t(end - word));
    mpfr_clear_underflow();
    if (number.empty() || mpfr_set_str(a.get(), number.c_str(), 0, MPFR_RNDN) != 0)
        mpfr_set_zero(a.get(), 1);
    return !mpfr_underflow_p();
}

std::string mp_write(const Mp& a, mpfr_prec_t bits)
{
    // Two digits beyond what `bits` needs, so that reading back at a few more
    // bits than were written still rounds to the same number. Trailing zeros
    // stay: the count of digits tells a reader the bits it was written at.
    return mp_write_digits(a, size_t(std::ceil(double(bits) * log10_2)) + 2, false);
}

std::string mp_write_digits(const Mp& a, size_t digits, bool trim_zeros)
{
    if (mpfr_zero_p(a.get()))
        return "0";
    mpfr_exp_t exp = 0;
    char* s = mpfr_get_str(nullptr, &exp, 10, digits, a.get(), MPFR_RNDN);
    std::string text = s;
    mpfr_free_str(s);
    while (trim_zeros && text.size() > 1 && text.back() == '0')
        text.pop_back();
    bool negative = text[0] == '-';
    std::string mantissa = negative ? text.substr(1) : text;
    // d.ddd e(exp - 1)
    std::string out = negative ? "-" : "";
    out += mantissa[0];
    if (mantissa.size() > 1) {
        out += '.';
        out += mantissa.substr(1);
    }
    if (exp - 1 != 0) {
        // Appended in two steps: g++ 12 warns (-Wrestrict) falsely on "e" + string.
        out += 'e';
        out += std::to_string(long(exp) - 1);
    }
    return out;
}
