// The escape-time kernel. The orbit runs in blocks of eight iterations with
// one escape test per block; the size of |z|^2 at the test tells how many of
// the block's iterations came after the escape.
#include "kernel/kernel.h"
#include "kernel/kernel_core.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

static_assert(LDBL_MANT_DIG == 64, "the orbit needs 80-bit extended precision");

int max_iter = 0;
float min_step = 0;
thread_local constinit uint8_t inside_hint = 0;

#ifdef KERNEL_COUNTERS
thread_local constinit uint64_t kernel_calls = 0, kernel_iterations = 0;
#define KERNEL_COUNT(blocks) (kernel_calls++, kernel_iterations += 8 * uint64_t(blocks))
KernelCounts kernel_counts()
{
    return {kernel_calls, kernel_iterations, kernel_wasted_calls, kernel_wasted_iterations};
}
void kernel_set_counts(KernelCounts counts)
{
    kernel_calls = counts.calls;
    kernel_iterations = counts.iterations;
    kernel_wasted_calls = counts.wasted_calls;
    kernel_wasted_iterations = counts.wasted_iterations;
}
#else
#define KERNEL_COUNT(blocks) ((void)0)
KernelCounts kernel_counts() { return {0, 0, 0, 0}; }
void kernel_set_counts(KernelCounts) {}
#endif

namespace {

template <bool CycleTest>
[[gnu::always_inline]] inline KernelOutcome run_blocks(long double x, long double y, double cr,
                                                       double ci, int64_t blocks)
{
    long double xx = x * x;
    long double yy = y * y;
    double xref = double(x);
    double yref = double(y);
    int64_t period = 8;
    int64_t countdown = 8;
    const long double step = min_step;
    int64_t n = blocks;
    for (;;) {
        // The first iteration reuses the squares of the escape test.
        long double t = x * y;
        x = (xx - yy) + cr;
        y = (t + t) + ci;
        for (int k = 0; k < 7; k++) {
            t = x * y;
            x = (x + y) * (x - y) + cr;
            y = (t + t) + ci;
        }
        if constexpr (CycleTest) {
            // fabs rather than a sign test: a branch on the sign mispredicts.
            long double dx = std::fabs(xref - x);
            long double dy = std::fabs(yref - y);
            if (!(dx >= step) && dy < step)
                return {KernelEnd::cycle, blocks - n + 1, 0};
            countdown -= 8;
            if (countdown <= 0) {
                period *= 2;
                xref = double(x);
                yref = double(y);
                countdown = period;
            }
        }
        xx = x * x;
        yy = y * y;
        long double s = xx + yy;
        if (std::bit_cast<uint32_t>(float(s)) >= kernel_escape_bits)
            return {KernelEnd::escaped, blocks - n + 1, s};
        if (--n == 0)
            return {KernelEnd::limit, blocks, 0};
    }
}

// Runs the loop that inside_hint selects and settles the hint. Returns the
// blocks done on escape, 0 otherwise; *s is |z|^2 at the escape.
[[gnu::always_inline]] inline int64_t orbit(long double x, long double y, double cr, double ci,
                                            int64_t blocks, long double* s)
{
    if (blocks <= 0) {
        // Too small a limit for one block: count it as reached, so every call ends.
        KERNEL_COUNT(0);
        inside_hint = 1;
        return 0;
    }
    KernelOutcome o = inside_hint ? run_blocks<true>(x, y, cr, ci, blocks)
                                  : run_blocks<false>(x, y, cr, ci, blocks);
    KERNEL_COUNT(o.blocks_done);
    return kernel_settle(o, s);
}

// Both entries: the orbit from z = (zr, zi), whose iteration number is start.
[[gnu::always_inline]] inline int point(double cr, double ci, double zr, double zi, int start)
{
    long double s = 0;
    int64_t b = orbit(zr, zi, cr, ci, kernel_blocks(start), &s);
    return b ? kernel_escape_count(start, b, s) : 0;
}

} // namespace

int iterate_point(double cr, double ci, double zr, double zi, int start)
{
    return point(cr, ci, zr, zi, start);
}

int iterate_point(double cr, double ci) { return point(cr, ci, cr, ci, 0); }
