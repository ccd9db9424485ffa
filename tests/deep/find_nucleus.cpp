// Finds a minibrot's nucleus near c = i at a given depth, for the fixtures
// past the 80-bit range: the lowest period whose ball of radius 2^-(depth/2)
// around i + 2^-(depth/2) (at_r + i at_i) covers 0 at that iteration (to
// first order in the derivative), then Newton's method at depth + 1024 bits
// until a step falls below 2^-(depth + 256). Prints the period, the
// minibrot's size (1 / |beta lambda^2|) and the nucleus with the decimals that
// place it to 2^-(depth + 64). Slow (minutes at 2^-100000): its output is
// kept in tests/deep, and this is how to make it again.
//     find_nucleus DEPTH AT_R AT_I
#include <mpfr.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct C {
    mpfr_t re, im;
};

void init(C& z, mpfr_prec_t p) { mpfr_inits2(p, z.re, z.im, (mpfr_ptr) nullptr); }

// z, dz for one iteration: dz = 2 z dz + 1, z = z^2 + c, the products on
// several threads (at 100,000 bits each takes about 0.1 ms).
struct Step {
    mpfr_t a, b, c, d, e, f, g;
    explicit Step(mpfr_prec_t p) { mpfr_inits2(p, a, b, c, d, e, f, g, (mpfr_ptr) nullptr); }
    void run(C& z, C& dz, const C& c0)
    {
#pragma omp parallel sections num_threads(4)
        {
#pragma omp section
            {
                mpfr_mul(a, z.re, dz.re, MPFR_RNDN);
                mpfr_sqr(e, z.re, MPFR_RNDN);
            }
#pragma omp section
            {
                mpfr_mul(b, z.im, dz.im, MPFR_RNDN);
                mpfr_sqr(f, z.im, MPFR_RNDN);
            }
#pragma omp section
            mpfr_mul(c, z.re, dz.im, MPFR_RNDN);
#pragma omp section
            {
                mpfr_mul(d, z.im, dz.re, MPFR_RNDN);
                mpfr_mul(g, z.re, z.im, MPFR_RNDN);
            }
        }
        mpfr_sub(dz.re, a, b, MPFR_RNDN);
        mpfr_mul_2ui(dz.re, dz.re, 1, MPFR_RNDN);
        mpfr_add_ui(dz.re, dz.re, 1, MPFR_RNDN);
        mpfr_add(dz.im, c, d, MPFR_RNDN);
        mpfr_mul_2ui(dz.im, dz.im, 1, MPFR_RNDN);
        mpfr_sub(z.re, e, f, MPFR_RNDN);
        mpfr_add(z.re, z.re, c0.re, MPFR_RNDN);
        mpfr_mul_2ui(z.im, g, 1, MPFR_RNDN);
        mpfr_add(z.im, z.im, c0.im, MPFR_RNDN);
    }
};

// log2 |z|, from the larger part (within half a bit).
double log2_abs(mpfr_srcptr re, mpfr_srcptr im)
{
    long er, ei;
    const double mr = mpfr_get_d_2exp(&er, re, MPFR_RNDN), mi = mpfr_get_d_2exp(&ei, im, MPFR_RNDN);
    const double lr = mpfr_zero_p(re) ? -1e300 : std::log2(std::fabs(mr)) + double(er);
    const double li = mpfr_zero_p(im) ? -1e300 : std::log2(std::fabs(mi)) + double(ei);
    const double big = std::fmax(lr, li), small = std::fmin(lr, li);
    return big + 0.5 * std::log2(1 + std::exp2(2 * (small - big)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: find_nucleus DEPTH AT_R AT_I\n");
        return 1;
    }
    const long depth = std::atol(argv[1]);
    const double at_r = std::atof(argv[2]), at_i = std::atof(argv[3]);
    const mpfr_prec_t prec = (depth + 1024 + 63) / 64 * 64;
    C c0, z, dz;
    init(c0, prec);
    init(z, prec);
    init(dz, prec);
    Step step(prec);
    const long half = depth / 2;
    mpfr_set_d(c0.re, at_r, MPFR_RNDN);
    mpfr_mul_2si(c0.re, c0.re, -half, MPFR_RNDN);
    mpfr_set_d(c0.im, at_i, MPFR_RNDN);
    mpfr_mul_2si(c0.im, c0.im, -half, MPFR_RNDN);
    mpfr_add_ui(c0.im, c0.im, 1, MPFR_RNDN);
    // The period: |z_n| < 2^-half |dz_n|.
    long period = 0;
    mpfr_set_zero(z.re, 1);
    mpfr_set_zero(z.im, 1);
    mpfr_set_zero(dz.re, 1);
    mpfr_set_zero(dz.im, 1);
    for (long n = 1; n < 40 * depth; n++) {
        step.run(z, dz, c0);
        if (log2_abs(z.re, z.im) < log2_abs(dz.re, dz.im) - double(half)) {
            period = n;
            break;
        }
    }
    std::fprintf(stderr, "period %ld\n", period);
    if (!period)
        return 1;
    mpfr_t q, t, u;
    mpfr_inits2(prec, q, t, u, (mpfr_ptr) nullptr);
    for (int k = 0; k < 100; k++) {
        mpfr_set_zero(z.re, 1);
        mpfr_set_zero(z.im, 1);
        mpfr_set_zero(dz.re, 1);
        mpfr_set_zero(dz.im, 1);
        for (long n = 0; n < period; n++)
            step.run(z, dz, c0);
        // c -= z / dz = z conj(dz) / |dz|^2.
        mpfr_sqr(q, dz.re, MPFR_RNDN);
        mpfr_sqr(t, dz.im, MPFR_RNDN);
        mpfr_add(q, q, t, MPFR_RNDN);
        mpfr_mul(t, z.re, dz.re, MPFR_RNDN);
        mpfr_mul(u, z.im, dz.im, MPFR_RNDN);
        mpfr_add(t, t, u, MPFR_RNDN);
        mpfr_div(t, t, q, MPFR_RNDN); // re of the step
        mpfr_mul(u, z.im, dz.re, MPFR_RNDN);
        mpfr_mul(z.re, z.re, dz.im, MPFR_RNDN);
        mpfr_sub(u, u, z.re, MPFR_RNDN);
        mpfr_div(u, u, q, MPFR_RNDN); // im of the step
        mpfr_sub(c0.re, c0.re, t, MPFR_RNDN);
        mpfr_sub(c0.im, c0.im, u, MPFR_RNDN);
        const double size = log2_abs(t, u);
        std::fprintf(stderr, "newton %d: step 2^%.1f\n", k, size);
        if (size < -double(depth + 256))
            break;
    }
    // The size: lambda = prod 2 z_k, beta = sum 1 / prod_{j <= k} 2 z_j,
    // k from 1 to period - 1, at 64 bits (MPFR's exponent does not run out).
    C lambda, beta, w;
    init(lambda, 64);
    init(beta, 64);
    init(w, 64);
    mpfr_set_ui(lambda.re, 1, MPFR_RNDN);
    mpfr_set_zero(lambda.im, 1);
    mpfr_set_zero(beta.re, 1);
    mpfr_set_zero(beta.im, 1);
    mpfr_set_zero(z.re, 1);
    mpfr_set_zero(z.im, 1);
    mpfr_t a, b;
    mpfr_inits2(64, a, b, (mpfr_ptr) nullptr);
    for (long n = 1; n < period; n++) {
        step.run(z, dz, c0);
        // lambda *= 2 z
        mpfr_mul_2ui(w.re, z.re, 1, MPFR_RNDN);
        mpfr_mul_2ui(w.im, z.im, 1, MPFR_RNDN);
        mpfr_mul(a, lambda.re, w.re, MPFR_RNDN);
        mpfr_mul(b, lambda.im, w.im, MPFR_RNDN);
        mpfr_sub(a, a, b, MPFR_RNDN);
        mpfr_mul(b, lambda.re, w.im, MPFR_RNDN);
        mpfr_mul(w.re, lambda.im, w.re, MPFR_RNDN);
        mpfr_add(lambda.im, b, w.re, MPFR_RNDN);
        mpfr_set(lambda.re, a, MPFR_RNDN);
        // beta += 1 / lambda
        mpfr_sqr(a, lambda.re, MPFR_RNDN);
        mpfr_sqr(b, lambda.im, MPFR_RNDN);
        mpfr_add(a, a, b, MPFR_RNDN);
        mpfr_div(b, lambda.re, a, MPFR_RNDN);
        mpfr_add(beta.re, beta.re, b, MPFR_RNDN);
        mpfr_div(b, lambda.im, a, MPFR_RNDN);
        mpfr_sub(beta.im, beta.im, b, MPFR_RNDN);
    }
    const double log2_size = -(log2_abs(beta.re, beta.im) + 2 * log2_abs(lambda.re, lambda.im));
    std::fprintf(stderr, "size 2^%.1f\n", log2_size);
    const int decimals = int(std::ceil(double(depth + 64) * 0.30102999566398120));
    mpfr_printf("period %ld\nsize 2^%.1f\nre %.*Rf\nim %.*Rf\n", period, log2_size, decimals, c0.re,
                decimals, c0.im);
    return 0;
}
