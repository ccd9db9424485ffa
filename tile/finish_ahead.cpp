// The shallow kernel's side of the shared batch: a pixel's call from its
// row's fit at its x, and iterate_points, two orbits at a time.
#include "tile/finish_ahead.h"

#include "tile/finish_batch.h"

namespace {

// A row's cells: one per column for the sample columns and walks, and one per
// column for the tail, whose x differ from theirs (it can pass the last
// sample column when that column's count differs at the tail's x).
constexpr int cell_capacity = 16384;
constexpr int job_capacity = cell_capacity;

struct DoubleKernel {
    using Scan = FinishScan;
    using Real = double;
    using Job = KernelJob;
    using Row = FinishRow;
    static constexpr bool hinted = true;
    static Row row(const Scan& s, int, double y) { return finish_row_at(s, y); }
    static Job job(const Row& r, int, double x, uint8_t hint) { return finish_job(r, x, hint); }
    static int call(const Row& r, int, double x) { return finish_call(r, x); }
    static int count(const Row&, const Job& j) { return j.count; }
    // A cell is a column's, but a column's x depends on the path that reaches
    // it: a walk's x, stepped back by dx from a sample column, and the
    // tail's, stepped back from x1, can differ in the last bit from the x
    // the scan steps to by dx4 (hence the tail's own cells). A count is only
    // right for the x it was computed at.
    static bool same_place(const Job& j, double x) { return j.cr == x; }
    static void iterate(Job* jobs, int count) { iterate_points(jobs, count); }
    static void accept(const Job& j) { kernel_accept(j); }
    static void discard(const Job& j) { kernel_discard(j); }
};

using Batch = FinishBatch<DoubleKernel>;

} // namespace

void finish_ahead_setup() { Batch::setup(cell_capacity, job_capacity); }

bool finish_ahead(const FinishScan& scan, int first, int end, double y)
{
    return Batch::finish(scan, {first, end, y});
}
