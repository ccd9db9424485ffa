/*
 * Answers the kernel's calls from fake_count and fake_end instead of iterating. A lone call is
 * recorded, answered and settles the hint at once. A batch is only answered and counted; its jobs
 * reach fake_calls and the hint one at a time, as the caller accepts them.
 */
#include "tests/tile/fake_kernel.h"

#include <cmath>

#include "kernel/kernel.h"

int max_iter = 10000;
float min_step = 0;
thread_local constinit uint8_t inside_hint = 0;

std::vector<KernelCall> fake_calls;
int fake_batched = 0, fake_wasted = 0;
std::function<int(int, int)> fake_count = [](int, int) { return 1; };
std::function<KernelEnd(int, int, uint8_t)> fake_end = [](int, int, uint8_t) {
    return KernelEnd::escaped;
};
double fake_x0 = 0, fake_dx = 1, fake_y0 = 0, fake_dy = 1;

namespace {

// Rounding absorbs the error of summed steps: cr 0.3999999 with fake_x0 0 and fake_dx 0.1 is still
// column 4.
int column_of(double cr) { return int(std::lround((cr - fake_x0) / fake_dx)); }
int row_of(double ci) { return int(std::lround((ci - fake_y0) / fake_dy)); }

// The hint a call leaves, as the kernel settles it.
void settle(KernelEnd end)
{
    // A cycle leaves the hint as it was; a limit sets it to 1, an escape to 0.
    if (end != KernelEnd::cycle)
        inside_hint = end == KernelEnd::limit;
}

void answer(KernelJob& j)
{
    j.end = fake_end(column_of(j.cr), row_of(j.ci), j.hint);
    j.count = j.end == KernelEnd::escaped ? fake_count(column_of(j.cr), row_of(j.ci)) : 0;
    j.blocks = 0;
}

} // namespace

int iterate_point(double cr, double ci, double zr, double zi, int start)
{
    fake_calls.push_back({cr, ci, zr, zi, start, column_of(cr), inside_hint});
    KernelJob j{cr, ci, zr, zi, start, inside_hint, KernelEnd::limit, 0, 0};
    answer(j);
    settle(j.end);
    return j.count;
}

void iterate_points(KernelJob* jobs, int count)
{
    for (int k = 0; k < count; k++)
        answer(jobs[k]);
    fake_batched += count;
}

void kernel_accept(const KernelJob& j)
{
    // Records the hint in force now, not j.hint, which the batch was computed with.
    fake_calls.push_back({j.cr, j.ci, j.zr, j.zi, j.start, column_of(j.cr), inside_hint});
    settle(j.end);
}

void kernel_discard(const KernelJob&) { fake_wasted++; }

KernelCounts kernel_counts() { return {}; }
void kernel_set_counts(KernelCounts) {}

int iterate_point(double cr, double) { return iterate_point(cr, 0, 0, 0, 0); }
