// Several tileview orbits in one loop. One 80-bit chain waits on the latency
// of each operation; independent chains fill those waits. Every lane does
// exactly the operations of iterate_point, in its order, with its own escape,
// limit and cycle bookkeeping; a lane whose orbit ends takes the next job.
#include <bit>
#include <cmath>
#include <cstddef>

#include "kernel/kernel.h"
#include "kernel/kernel_core.h"

#ifdef KERNEL_COUNTERS
thread_local constinit uint64_t kernel_wasted_calls = 0, kernel_wasted_iterations = 0;
#endif

namespace {

// Two lanes: a third no longer fits the eight x87 registers, and the spills
// make three lanes slower than two.
constexpr int max_lanes = 2;

struct Lane {
    KernelJob* job;
    long double x, y;
    double cr, ci, xref, yref;
    float step;
    int64_t period, countdown, done, total;
};

// Settles a job that needs no block; false when it needs the loop.
[[gnu::always_inline]] inline bool answered_at_once(KernelJob& job)
{
    if (kernel_blocks(job.start) > 0)
        return false;
    job.end = KernelEnd::limit;
    job.count = 0;
    job.blocks = 0;
    return true;
}

[[gnu::always_inline]] inline void lane_load(Lane& l, KernelJob* job)
{
    l.job = job;
    l.x = job->zr;
    l.y = job->zi;
    // Step 0 never meets the cycle test: the loop without it, to the bit.
    l.step = job->hint ? min_step : 0.0f;
    l.cr = job->cr;
    l.ci = job->ci;
    l.xref = job->zr;
    l.yref = job->zi;
    l.period = l.countdown = 8;
    l.done = 0;
    l.total = kernel_blocks(job->start);
}

[[gnu::always_inline]] inline void lane_finish(const Lane& l, KernelEnd end, long double s)
{
    KernelJob& job = *l.job;
    job.end = end;
    job.blocks = int(l.done);
    job.count = end == KernelEnd::escaped ? kernel_escape_count(job.start, l.done, s) : 0;
}

// Below the escape norm with room for the float rounding of the escape test:
// a block whose |z|^2 reaches it leaves the loop below, which tests it exactly.
constexpr float near_escape = float(kernel_escape_norm) - 0.5f;

// One of a block's seven later iterations, lane a's then lane b's:
// t = x * y, x = (x + y) * (x - y) + cr, y = (t + t) + ci, as the C loop
// does them; the stack holds y1, x1, y0, x0 before and after.
#define TWO_LANES_ITERATION                                                                        \
    "fld %%st(2)\n\t"                                                                              \
    "fmul %%st(4), %%st\n\t"                                                                       \
    "fld %%st(4)\n\t"                                                                              \
    "fsub %%st(4), %%st\n\t"                                                                       \
    "fxch %%st(5)\n\t"                                                                             \
    "faddp %%st, %%st(4)\n\t"                                                                      \
    "fxch %%st(4)\n\t"                                                                             \
    "fmulp %%st, %%st(3)\n\t"                                                                      \
    "fxch %%st(2)\n\t"                                                                             \
    "faddl 48(%[pa])\n\t"                                                                          \
    "fxch %%st(3)\n\t"                                                                             \
    "fadd %%st(0), %%st\n\t"                                                                       \
    "faddl 56(%[pa])\n\t"                                                                          \
    "fld %%st(2)\n\t"                                                                              \
    "fmul %%st(2), %%st\n\t"                                                                       \
    "fld %%st(2)\n\t"                                                                              \
    "fsub %%st(4), %%st\n\t"                                                                       \
    "fxch %%st(3)\n\t"                                                                             \
    "faddp %%st, %%st(4)\n\t"                                                                      \
    "fxch %%st(2)\n\t"                                                                             \
    "fmulp %%st, %%st(3)\n\t"                                                                      \
    "fxch %%st(2)\n\t"                                                                             \
    "faddl 48(%[pb])\n\t"                                                                          \
    "fxch %%st(1)\n\t"                                                                             \
    "fadd %%st(0), %%st\n\t"                                                                       \
    "faddl 56(%[pb])\n\t"

// Blocks of two lanes, both orbits on the x87 stack and c added from memory
// (a double operand widens exactly), until a block may end a lane: x and y
// are then those after that block, whose bookkeeping is left to the caller;
// the blocks before it doubled their cycle periods here as the caller would.
// Each lane does iterate_point's operations on the same operands, in its
// order (sums and products with swapped operands give the same bits).
// Stack at the loop's head: y1, x1, y0, x0; each iteration's fxch keep
// track of where a lane's x and y moved.
[[gnu::always_inline]] inline void two_lanes_blocks(Lane& a, Lane& b)
{
    // The asm reads and writes the lanes' fields at these offsets from their
    // addresses (an offset added to a memory operand is GNU as's alone).
    static_assert(offsetof(Lane, x) == 16 && offsetof(Lane, y) == 32);
    static_assert(offsetof(Lane, cr) == 48 && offsetof(Lane, ci) == 56);
    static_assert(offsetof(Lane, xref) == 64 && offsetof(Lane, yref) == 72);
    static_assert(offsetof(Lane, step) == 80 && offsetof(Lane, total) == 112);
    int64_t tmp;
    // Laid out by hand: an instruction a line, the operands a line each.
    // clang-format off
    asm volatile(
        "fldt 16(%[pa])\n\t"
        "fldt 32(%[pa])\n\t"
        "fldt 16(%[pb])\n\t"
        "fldt 32(%[pb])\n\t"
        "1:\n\t"
        "fld %%st(2)\n\t"
        "fmul %%st(4), %%st\n\t"
        "fxch %%st(4)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fxch %%st(3)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fsubrp %%st, %%st(3)\n\t"
        "fxch %%st(2)\n\t"
        "faddl 48(%[pa])\n\t"
        "fxch %%st(3)\n\t"
        "fadd %%st(0), %%st\n\t"
        "faddl 56(%[pa])\n\t"
        "fld %%st(2)\n\t"
        "fmul %%st(2), %%st\n\t"
        "fxch %%st(2)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fxch %%st(3)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fsubrp %%st, %%st(3)\n\t"
        "fxch %%st(2)\n\t"
        "faddl 48(%[pb])\n\t"
        "fxch %%st(1)\n\t"
        "fadd %%st(0), %%st\n\t"
        "faddl 56(%[pb])\n\t"
        // The seven later iterations of the block.
        TWO_LANES_ITERATION
        TWO_LANES_ITERATION
        TWO_LANES_ITERATION
        TWO_LANES_ITERATION
        TWO_LANES_ITERATION
        TWO_LANES_ITERATION
        TWO_LANES_ITERATION
        // The block's end and its tests.
        "fld %%st(3)\n\t"
        "fsubrl 64(%[pa])\n\t"
        "fabs\n\t"
        "flds 80(%[pa])\n\t"
        "fcomip %%st(1), %%st\n\t"
        "fstp %%st(0)\n\t"
        "ja 2f\n\t"
        "fld %%st(3)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fld %%st(3)\n\t"
        "fmul %%st(0), %%st\n\t"
        "faddp %%st, %%st(1)\n\t"
        "flds %[near_escape]\n\t"
        "fcomip %%st(1), %%st\n\t"
        "fstp %%st(0)\n\t"
        "jbe 2f\n\t"
        "lea 1(%[done0]), %[tmp]\n\t"
        "cmp 112(%[pa]), %[tmp]\n\t"
        "je 2f\n\t"
        "fld %%st(1)\n\t"
        "fsubrl 64(%[pb])\n\t"
        "fabs\n\t"
        "flds 80(%[pb])\n\t"
        "fcomip %%st(1), %%st\n\t"
        "fstp %%st(0)\n\t"
        "ja 2f\n\t"
        "fld %%st(1)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fld %%st(1)\n\t"
        "fmul %%st(0), %%st\n\t"
        "faddp %%st, %%st(1)\n\t"
        "flds %[near_escape]\n\t"
        "fcomip %%st(1), %%st\n\t"
        "fstp %%st(0)\n\t"
        "jbe 2f\n\t"
        "lea 1(%[done1]), %[tmp]\n\t"
        "cmp 112(%[pb]), %[tmp]\n\t"
        "je 2f\n\t"
        "subq $8, %[cd0]\n\t"
        "jg 30f\n\t"
        "addq %[period0], %[period0]\n\t"
        "mov %[period0], %[cd0]\n\t"
        "fld %%st(3)\n\t"
        "fstpl 64(%[pa])\n\t"
        "fld %%st(2)\n\t"
        "fstpl 72(%[pa])\n\t"
        "30:\n\t"
        "subq $8, %[cd1]\n\t"
        "jg 31f\n\t"
        "addq %[period1], %[period1]\n\t"
        "mov %[period1], %[cd1]\n\t"
        "fld %%st(1)\n\t"
        "fstpl 64(%[pb])\n\t"
        "fld %%st(0)\n\t"
        "fstpl 72(%[pb])\n\t"
        "31:\n\t"
        "addq $1, %[done0]\n\t"
        "addq $1, %[done1]\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "fstpt 32(%[pb])\n\t"
        "fstpt 16(%[pb])\n\t"
        "fstpt 32(%[pa])\n\t"
        "fstpt 16(%[pa])\n\t"
        : [a] "+m"(a), [b] "+m"(b),
          [cd0] "+r"(a.countdown), [cd1] "+r"(b.countdown),
          [done0] "+r"(a.done), [done1] "+r"(b.done),
          [period0] "+r"(a.period), [period1] "+r"(b.period),
          [tmp] "=&r"(tmp)
        : [pa] "r"(&a), [pb] "r"(&b), [near_escape] "m"(near_escape)
        : "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    // clang-format on
}
#undef TWO_LANES_ITERATION

// Runs L lanes until one ends with no job left to take its place; returns the
// lanes still running, packed at the front.
template <int L>
int run_lanes(Lane* lane, KernelJob*& next, KernelJob* last)
{
    long double x[L], y[L];
    for (int j = 0; j < L; j++) {
        x[j] = lane[j].x;
        y[j] = lane[j].y;
    }
    for (;;) {
        if constexpr (L == 2) {
            lane[0].x = x[0];
            lane[0].y = y[0];
            lane[1].x = x[1];
            lane[1].y = y[1];
            two_lanes_blocks(lane[0], lane[1]);
            x[0] = lane[0].x;
            y[0] = lane[0].y;
            x[1] = lane[1].x;
            y[1] = lane[1].y;
        } else {
            long double t[L];
#pragma GCC unroll 4
            for (int j = 0; j < L; j++) {
                t[j] = x[j] * y[j];
                // x^2 and y^2 again rather than kept from the escape test: the
                // same values, without holding four numbers per lane across it.
                x[j] = (x[j] * x[j] - y[j] * y[j]) + lane[j].cr;
                y[j] = (t[j] + t[j]) + lane[j].ci;
            }
#pragma GCC unroll 8
            for (int k = 0; k < 7; k++) {
#pragma GCC unroll 4
                for (int j = 0; j < L; j++) {
                    t[j] = x[j] * y[j];
                    x[j] = (x[j] + y[j]) * (x[j] - y[j]) + lane[j].cr;
                    y[j] = (t[j] + t[j]) + lane[j].ci;
                }
            }
        }
        unsigned ended = 0;
        KernelEnd end[L] = {};
#pragma GCC unroll 4
        for (int j = 0; j < L; j++) {
            Lane& l = lane[j];
            l.done++;
            long double dx = std::fabs(l.xref - x[j]);
            long double dy = std::fabs(l.yref - y[j]);
            if (!(dx >= l.step) && dy < l.step) {
                end[j] = KernelEnd::cycle;
                ended |= 1u << j;
                continue;
            }
            l.countdown -= 8;
            if (l.countdown <= 0) {
                l.period *= 2;
                l.xref = double(x[j]);
                l.yref = double(y[j]);
                l.countdown = l.period;
            }
            if (std::bit_cast<uint32_t>(float(x[j] * x[j] + y[j] * y[j])) >= kernel_escape_bits) {
                end[j] = KernelEnd::escaped;
                ended |= 1u << j;
            } else if (l.done == l.total) {
                end[j] = KernelEnd::limit;
                ended |= 1u << j;
            }
        }
        if (ended == 0) [[likely]]
            continue;
        int live = 0;
#pragma GCC unroll 4
        for (int j = 0; j < L; j++) {
            if (ended & (1u << j)) {
                // |z|^2 once more, off the loop: the same value as the test's.
                lane_finish(lane[j], end[j], x[j] * x[j] + y[j] * y[j]);
                while (next < last && answered_at_once(*next))
                    next++;
                if (next == last)
                    continue;
                lane_load(lane[j], next++);
                x[j] = lane[j].x;
                y[j] = lane[j].y;
            }
            lane[j].x = x[j];
            lane[j].y = y[j];
            if (live != j)
                lane[live] = lane[j];
            live++;
        }
        if (live < L)
            return live;
    }
}

} // namespace

void iterate_points(KernelJob* jobs, int count)
{
    Lane lane[max_lanes];
    KernelJob* next = jobs;
    KernelJob* const last = jobs + count;
    int live = 0;
    while (live < max_lanes && next < last) {
        if (!answered_at_once(*next))
            lane_load(lane[live++], next);
        next++;
    }
    // One loop per number of lanes still running, max_lanes down to 1.
    static_assert(max_lanes == 2, "run_lanes is dispatched for two lanes and one");
    while (live > 0)
        live = live == 2 ? run_lanes<2>(lane, next, last) : run_lanes<1>(lane, next, last);
}

void kernel_accept(const KernelJob& job)
{
    inside_hint = kernel_hint_after(job.end, inside_hint);
#ifdef KERNEL_COUNTERS
    kernel_calls++;
    kernel_iterations += 8 * uint64_t(job.blocks);
#endif
}

void kernel_discard([[maybe_unused]] const KernelJob& job)
{
#ifdef KERNEL_COUNTERS
    kernel_wasted_calls++;
    kernel_wasted_iterations += 8 * uint64_t(job.blocks);
#endif
}
