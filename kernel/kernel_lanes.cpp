// Several tileview orbits in one loop. One 80-bit chain waits on the latency
// of each operation; independent chains fill those waits. Every lane does
// exactly the operations of iterate_point, in its order, with its own escape,
// limit and cycle bookkeeping; a lane whose orbit ends takes the next job.
#include <bit>
#include <cmath>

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
    long double x, y, step;
    double cr, ci, xref, yref;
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
    l.step = job->hint ? (long double)min_step : 0.0L;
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
            if (std::bit_cast<uint32_t>(float(x[j] * x[j] + y[j] * y[j])) >= 0x41800000u) {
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
    if (job.end == KernelEnd::escaped)
        inside_hint = 0;
    else if (job.end == KernelEnd::limit)
        inside_hint = 1;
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
