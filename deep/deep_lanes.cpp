// The deep kernel's batch: two orbits at a time in one loop. One orbit waits
// on the latency of five dependent 80-bit operations an iteration; a second,
// independent one fills those waits. Each lane does exactly the operations of
// deep_iterate_point in its order, with its own rebases, wrap, steps, cycle
// test, escape and limit; a lane whose orbit ends takes the next job.
//
// Only the differences d are carried from one iteration to the next: the full
// value z = Z_m + d is formed again where it is needed, by the same addition
// on the same operands, so it has the same bits. That leaves two 80-bit
// values a lane between iterations, and both lanes fit the x87 registers.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "deep/deep_kernel.h"
#include "deep/reference.h"
#include "deep/steps.h"
#include "kernel/kernel_core.h"
#include "kernel/paths.h"

namespace {

struct Lane {
    DeepJob* job;
    long double dcr, dci;
    long double saved_r, saved_i;
    int64_t m, saved_m, period, countdown;
    int64_t n, total; // blocks left, blocks at most
    bool cycle_test;
};

// The reference and its settled period, as run_blocks reads them.
struct Ref {
    const DeepPoint* z;
    int64_t last, p, p_start, wrap;
    bool steps;
};

void finish(Lane& l, KernelEnd end, long double s)
{
    DeepJob& j = *l.job;
    j.end = end;
    // The block that ended it counted; at the limit, every block.
    j.blocks = int(end == KernelEnd::limit ? l.total : l.total - l.n + 1);
    j.count = end == KernelEnd::escaped ? kernel_escape_count(j.start, j.blocks, s) : 0;
}

// Enters a job: false when it needs no block.
bool enter(Lane& l, DeepJob* job, const Ref& r, long double& dr, long double& di)
{
    const int64_t blocks = kernel_blocks(job->start);
    l.job = job;
    if (blocks <= 0) {
        job->end = KernelEnd::limit;
        job->blocks = 0;
        job->count = 0;
        return false;
    }
    int64_t m = job->start == 0 ? 1 : job->start;
    dr = job->zr;
    di = job->zi;
    if (m >= r.last && r.wrap) {
        m -= (m - r.p_start) / r.p * r.p;
    } else if (m >= r.last) {
        dr = r.z[r.last].re + dr;
        di = r.z[r.last].im + di;
        m = 0;
    }
    l.dcr = job->cr;
    l.dci = job->ci;
    l.m = l.saved_m = m;
    l.saved_r = dr;
    l.saved_i = di;
    l.period = l.countdown = 8;
    l.n = l.total = blocks;
    l.cycle_test = job->hint != 0;
    return true;
}

// The steps at a block's start; false when they reach the limit (the lane's
// job is then finished).
[[gnu::always_inline]] inline bool take_steps(Lane& l, const Ref& r, long double& dr, long double& di)
{
    if (!r.steps)
        return true;
    const int64_t crossed = deep_steps_take(l.m, dr, di, l.dcr, l.dci);
    if (crossed >= l.n) {
        l.n = 0;
        finish(l, KernelEnd::limit, 0);
        return false;
    }
    l.n -= crossed;
    return true;
}

// One iteration of one lane: run_blocks' operations in its order. Returns
// true when it rebased at the reference's end (for the cycle schedule).
[[gnu::always_inline]] inline bool iteration(const Ref& r, int64_t& m, long double& dr,
                                             long double& di, long double dcr, long double dci)
{
    const long double zr = r.z[m].re + dr, zi = r.z[m].im + di;
    const long double tr = zr + r.z[m].re;
    const long double ti = zi + r.z[m].im;
    const long double nr = (tr * dr - ti * di) + dcr;
    const long double ni = (tr * di + ti * dr) + dci;
    m++;
    const long double yr = r.z[m].re + nr, yi = r.z[m].im + ni;
    const long double s = yr * yr + yi * yi;
    const bool near_zero = s < nr * nr + ni * ni;
    if (m == r.last && !near_zero)
        m -= r.wrap;
    if (near_zero || m == r.last) [[unlikely]] {
        dr = r.z[m].re + nr;
        di = r.z[m].im + ni;
        m = 0;
        return !near_zero;
    }
    dr = nr;
    di = ni;
    return false;
}

// One iteration of one lane in x87 assembly, the stack holding its d on top
// and the other lane's below: [dr, di, er, ei] before, [er, ei, dr', di']
// after. The operations of iteration() on the same operands (sums and
// products with swapped operands give the same bits; z is formed twice, once
// for 2Z + d and once for |z|^2). MO holds 32 m, the byte offset of Z_m. A
// rebase or the reference's end jumps out of line (REBASE, END).
#define LANE(DC, MO, N)                                                                            \
    "fldt (%[zs],%[" #MO "])\n\t"                                                                  \
    "fld %%st(0)\n\t"                                                                              \
    "fadd %%st(2), %%st\n\t"                                                                       \
    "faddp %%st, %%st(1)\n\t"                                                                      \
    "fldt 16(%[zs],%[" #MO "])\n\t"                                                                \
    "fld %%st(0)\n\t"                                                                              \
    "fadd %%st(4), %%st\n\t"                                                                       \
    "faddp %%st, %%st(1)\n\t"                                                                      \
    "fld %%st(1)\n\t"                                                                              \
    "fmul %%st(3), %%st\n\t"                                                                       \
    "fld %%st(1)\n\t"                                                                              \
    "fmul %%st(5), %%st\n\t"                                                                       \
    "fsubrp %%st, %%st(1)\n\t"                                                                     \
    "fxch %%st(2)\n\t"                                                                             \
    "fmulp %%st, %%st(4)\n\t"                                                                      \
    "fmulp %%st, %%st(2)\n\t"                                                                      \
    "fxch %%st(1)\n\t"                                                                             \
    "faddp %%st, %%st(2)\n\t"                                                                      \
    "fldt (%[" #DC "])\n\t"                                                                        \
    "faddp %%st, %%st(1)\n\t"                                                                      \
    "fxch %%st(1)\n\t"                                                                             \
    "fldt 16(%[" #DC "])\n\t"                                                                      \
    "faddp %%st, %%st(1)\n\t"                                                                      \
    "add $32, %[" #MO "]\n\t"                                                                      \
    "fld %%st(1)\n\t"                                                                              \
    "fmul %%st(0), %%st\n\t"                                                                       \
    "fld %%st(1)\n\t"                                                                              \
    "fmul %%st(0), %%st\n\t"                                                                       \
    "faddp %%st, %%st(1)\n\t"                                                                      \
    "fldt (%[zs],%[" #MO "])\n\t"                                                                  \
    "fadd %%st(3), %%st\n\t"                                                                       \
    "fmul %%st(0), %%st\n\t"                                                                       \
    "fldt 16(%[zs],%[" #MO "])\n\t"                                                                \
    "fadd %%st(3), %%st\n\t"                                                                       \
    "fmul %%st(0), %%st\n\t"                                                                       \
    "faddp %%st, %%st(1)\n\t"                                                                      \
    "fxch %%st(1)\n\t"                                                                             \
    "fcomip %%st(1), %%st\n\t"                                                                     \
    "fstp %%st(0)\n\t"                                                                             \
    "ja 1" #N "f\n\t"                                                                              \
    "cmp %[last], %[" #MO "]\n\t"                                                                  \
    "je 4" #N "f\n\t"                                                                              \
    "2" #N ":\n\t"                                                                                 \
    "fxch %%st(3)\n\t"                                                                             \
    "fxch %%st(1)\n\t"                                                                             \
    "fxch %%st(2)\n\t"

// |z|^2 < |n|^2: d = z = Z_m + n (the same addition again), m = 0.
#define REBASE(MO, N)                                                                              \
    "1" #N ":\n\t"                                                                                 \
    "fldt (%[zs],%[" #MO "])\n\t"                                                                  \
    "faddp %%st, %%st(2)\n\t"                                                                      \
    "fldt 16(%[zs],%[" #MO "])\n\t"                                                                \
    "faddp %%st, %%st(1)\n\t"                                                                      \
    "xor %[" #MO "], %[" #MO "]\n\t"                                                               \
    "jmp 2" #N "b\n\t"

// At the reference's last point: back whole periods when it has settled,
// else a rebase (F notes it for the cycle schedule).
#define END(MO, F, N)                                                                              \
    "4" #N ":\n\t"                                                                                 \
    "sub %[wrap], %[" #MO "]\n\t"                                                                  \
    "cmp %[last], %[" #MO "]\n\t"                                                                  \
    "jne 2" #N "b\n\t"                                                                             \
    "movb $1, %[" #F "]\n\t"                                                                       \
    "jmp 1" #N "b\n\t"

#define PAIR(N, M) LANE(dca, ma, N) LANE(dcb, mb, M)
#define PAIR_REBASE(N, M) REBASE(ma, N) REBASE(mb, M) END(ma, fa, N) END(mb, fb, M)

// A block of eight iterations of both lanes; true in a_rebase and b_rebase
// for a lane that rebased at the reference's end.
[[gnu::always_inline]] inline void two_lanes_block(const DeepPoint* zs, const Ref& r, Lane& a, Lane& b,
                                                   long double& ar, long double& ai, long double& br,
                                                   long double& bi, bool& a_rebase, bool& b_rebase)
{
    int64_t ma = a.m * 32, mb = b.m * 32;
    const int64_t last = r.last * 32, wrap = r.wrap * 32;
    uint8_t fa = 0, fb = 0;
    // Z_m at 32 m, its imaginary part 16 on; dci 16 past dcr.
    static_assert(sizeof(DeepPoint) == 32 && offsetof(DeepPoint, im) == 16);
    static_assert(offsetof(Lane, dci) == offsetof(Lane, dcr) + 16);
    asm volatile(
        "fldt %[bi]\n\t"
        "fldt %[br]\n\t"
        "fldt %[ai]\n\t"
        "fldt %[ar]\n\t" PAIR(0, 1) PAIR(2, 3) PAIR(4, 5) PAIR(6, 7) PAIR(8, 9) PAIR(10, 11)
            PAIR(12, 13) PAIR(14, 15) "fstpt %[ar]\n\t"
                                      "fstpt %[ai]\n\t"
                                      "fstpt %[br]\n\t"
                                      "fstpt %[bi]\n\t"
                                      "jmp 3f\n\t" PAIR_REBASE(0, 1) PAIR_REBASE(2, 3) PAIR_REBASE(4, 5)
                                          PAIR_REBASE(6, 7) PAIR_REBASE(8, 9) PAIR_REBASE(10, 11)
                                              PAIR_REBASE(12, 13) PAIR_REBASE(14, 15) "3:\n\t"
        : [ar] "+m"(ar), [ai] "+m"(ai), [br] "+m"(br), [bi] "+m"(bi), [ma] "+r"(ma), [mb] "+r"(mb),
          [fa] "+m"(fa), [fb] "+m"(fb)
        : [zs] "r"(zs), [last] "r"(last), [wrap] "r"(wrap), [dca] "r"(&a.dcr), [dcb] "r"(&b.dcr),
          "m"(a.dcr), "m"(a.dci), "m"(b.dcr), "m"(b.dci)
        : "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    a.m = ma / 32;
    b.m = mb / 32;
    a_rebase = fa;
    b_rebase = fb;
}
#undef PAIR_REBASE
#undef PAIR
#undef END
#undef REBASE
#undef LANE

// A block's end: the cycle test, the escape test and the limit; false when
// the lane's job ended (and is finished).
[[gnu::always_inline]] inline bool block_end(Lane& l, const Ref& r, long double dr, long double di,
                                             bool end_rebase)
{
    const int64_t m = l.m;
    if (l.cycle_test) {
        if (dr == l.saved_r && di == l.saved_i &&
            (m == l.saved_m || (r.p && render_paths.period_stop && m >= r.p_start &&
                                l.saved_m >= r.p_start && (m - l.saved_m) % r.p == 0))) {
            finish(l, KernelEnd::cycle, 0);
            return false;
        }
        l.countdown -= 8;
        if (l.countdown <= 0 || end_rebase) {
            l.period = end_rebase ? 8 : 2 * l.period;
            l.saved_r = dr;
            l.saved_i = di;
            l.saved_m = m;
            l.countdown = l.period;
        }
    }
    // |z|^2 of the block's last iteration, from the same z.
    const long double zr = r.z[m].re + dr, zi = r.z[m].im + di;
    const long double s = zr * zr + zi * zi;
    if (std::bit_cast<uint32_t>(float(s)) >= kernel_escape_bits) {
        finish(l, KernelEnd::escaped, s);
        return false;
    }
    if (--l.n == 0) {
        finish(l, KernelEnd::limit, 0);
        return false;
    }
    return true;
}

// Fills a lane with the next job that needs a block, its steps taken;
// false when none is left.
bool refill(Lane& l, DeepJob*& next, DeepJob* last, const Ref& r, long double& dr, long double& di)
{
    while (next < last) {
        if (enter(l, next++, r, dr, di) && take_steps(l, r, dr, di))
            return true;
    }
    return false;
}

// One lane alone: the blocks of its job to its end.
void run_one(Lane& l, const Ref& r, long double dr, long double di)
{
    for (;;) {
        bool end_rebase = false;
        int64_t m = l.m;
        for (int k = 0; k < 8; k++)
            end_rebase |= iteration(r, m, dr, di, l.dcr, l.dci);
        l.m = m;
        if (!block_end(l, r, dr, di, end_rebase) || !take_steps(l, r, dr, di))
            return;
    }
}

} // namespace

void deep_iterate_points(DeepJob* jobs, int count)
{
    Ref r;
    r.z = deep_reference;
    r.last = deep_reference_length - 1;
    r.p = deep_reference_period;
    r.p_start = deep_reference_period_start;
    r.wrap = r.p ? (r.last - r.p_start) / r.p * r.p : 0;
    r.steps = deep_steps_ready();
    DeepJob* next = jobs;
    DeepJob* const last = jobs + count;
    Lane a, b;
    long double ar = 0, ai = 0, br = 0, bi = 0;
    if (!refill(a, next, last, r, ar, ai))
        return;
    if (!refill(b, next, last, r, br, bi)) {
        run_one(a, r, ar, ai);
        return;
    }
    for (;;) {
        bool a_rebase = false, b_rebase = false;
        two_lanes_block(r.z, r, a, b, ar, ai, br, bi, a_rebase, b_rebase);
        if (!(block_end(a, r, ar, ai, a_rebase) && take_steps(a, r, ar, ai)) &&
            !refill(a, next, last, r, ar, ai)) {
            if (block_end(b, r, br, bi, b_rebase) && take_steps(b, r, br, bi))
                run_one(b, r, br, bi);
            return;
        }
        if (!(block_end(b, r, br, bi, b_rebase) && take_steps(b, r, br, bi)) &&
            !refill(b, next, last, r, br, bi)) {
            run_one(a, r, ar, ai);
            return;
        }
    }
}
