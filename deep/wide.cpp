// The lanes in doubles: their tables, the choice of path, and traceview's
// jobs. The loop itself is deep/wide_body.h, built here for SSE2.
#include "deep/wide.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdlib>

#include "deep/deep_kernel.h"
#include "deep/far_number.h"
#include "deep/reference.h"
#include "deep/series.h"
#include "deep/steps.h"
#include "deep/wide_body.h"
#include "deep/wide_tables.h"
#include "kernel/kernel_core.h"
#include "kernel/paths.h"

namespace {

DeepWideTables tables;
uint64_t tables_reference = 0, tables_steps = 0;
bool tables_ready = false;

double* orbit = nullptr; // re then im, each `orbit_room` long
int64_t orbit_room = 0;
DeepWideStep* steps = nullptr;
int64_t steps_room = 0;

bool grow(int64_t length, int64_t entries)
{
    if (length > orbit_room) {
        std::free(orbit);
        orbit = static_cast<double*>(std::malloc(size_t(2 * length) * sizeof(double)));
        orbit_room = orbit ? length : 0;
    }
    if (entries > steps_room) {
        std::free(steps);
        steps = static_cast<DeepWideStep*>(std::malloc(size_t(entries) * sizeof(DeepWideStep)));
        steps_room = steps ? entries : 0;
    }
    return orbit && (entries == 0 || steps);
}

// The SSE control register's bits for subnormal results and operands.
constexpr unsigned flush_to_zero = 0x8000, denormals_are_zero = 0x0040;

// Radii rounded to doubles from below: a step may hold a little less far,
// never further.
double below(long double r) { return std::nextafter(double(r), 0.0); }

} // namespace

bool deep_wide_avx2() { return __builtin_cpu_supports("avx2"); }
bool deep_wide_avx512() { return __builtin_cpu_supports("avx512f"); }

bool deep_wide_holds(long double step_r, long double step_i)
{
    const long double smallest = std::ldexp(1.0L, deep_wide_min_step_exponent);
    return std::fabs(step_r) >= smallest && std::fabs(step_i) >= smallest;
}

void deep_wide_prepare(bool scaled)
{
    const DeepSteps& w = deep_steps_wide;
    const bool steps_fit = w.levels > 0 && w.reference == deep_reference_generation;
    if (tables_ready && tables_reference == deep_reference_generation && tables.scaled == scaled &&
        tables_steps ==
            (steps_fit ? uint64_t(w.entries) ^ std::bit_cast<uint64_t>(double(w.dc_radius)) : 0))
        return;
    tables_ready = false;
    const int64_t length = deep_reference_length;
    if (!deep_reference || length < 2 || !grow(length, steps_fit ? w.entries : 0))
        return;
    // Rescaled: a small point is NaN, which the lanes' block carries to its
    // end and takes again on FarComplex numbers (Z_0 = 0 only after a
    // rebase, to a full value, stays).
    const long double small = std::ldexp(1.0L, deep_wide_small_exponent);
    for (int64_t k = 0; k < length; k++) {
        const DeepPoint& z = deep_reference[k];
        const bool nan = scaled && k > 0 && std::fmax(std::fabs(z.re), std::fabs(z.im)) < small;
        orbit[k] = nan ? NAN : double(z.re);
        orbit[orbit_room + k] = nan ? NAN : double(z.im);
    }
    DeepWideTables t;
    t.re = orbit;
    t.im = orbit + orbit_room;
    t.last = length - 1;
    t.period = deep_reference_period;
    t.period_start = deep_reference_period_start;
    t.wrap = t.period ? (t.last - t.period_start) / t.period * t.period : 0;
    t.scaled = scaled;
    if (steps_fit && scaled) {
        t.levels = w.levels;
        t.wide_steps = &w;
    } else if (steps_fit) {
        // The same levels as the 80-bit table, each entry in doubles.
        const DeepStep* first = w.level[0];
        for (int64_t e = 0; e < w.entries; e++) {
            const DeepStep& s = first[e];
            steps[e] = {double(s.ar), double(s.ai), double(s.br), double(s.bi), below(s.radius)};
        }
        t.levels = w.levels;
        for (int j = 0; j < w.levels; j++)
            t.level[j] = steps + (w.level[j] - first);
        t.widest = below(w.widest);
    }
    tables = t;
    tables_reference = deep_reference_generation;
    tables_steps = steps_fit ? uint64_t(w.entries) ^ std::bit_cast<uint64_t>(double(w.dc_radius)) : 0;
    tables_ready = true;
}

bool deep_wide_ready() { return tables_ready && tables_reference == deep_reference_generation; }

bool deep_wide_scaled() { return tables.scaled; }

void deep_wide_run_narrow(const DeepWideTables& t, DeepWideJob* jobs, int count)
{
    wide_run(t, jobs, count);
}

void deep_wide_run(DeepWideJob* jobs, int count)
{
    DeepWideTables t = tables;
    t.period_stop = render_paths.period_stop;
    t.cycle_test = render_paths.wide_cycle_test;
    t.trap_test = render_paths.wide_trap_test && render_paths.wide_cycle_test;
    if (!render_paths.deep_steps)
        t.levels = 0;
    static const bool avx2 = deep_wide_avx2(), avx512 = deep_wide_avx512();
    const DeepWidePath p = render_paths.wide_path;
    // Rescaled lanes form values below doubles' normal range only where
    // they are far below a rounding of what they join: flushed to 0 (and
    // read as 0) on every path alike, they cost no microcode assists.
    const unsigned csr = _mm_getcsr();
    if (t.scaled)
        _mm_setcsr(csr | flush_to_zero | denormals_are_zero);
    if (avx512 && (p == DeepWidePath::best || p == DeepWidePath::avx512))
        deep_wide_run_avx512(t, jobs, count);
    else if (avx2 && p != DeepWidePath::narrow)
        deep_wide_run_avx2(t, jobs, count);
    else
        deep_wide_run_narrow(t, jobs, count);
    if (t.scaled)
        _mm_setcsr(csr);
}

DeepWideJob deep_wide_job_at(double dcr, double dci, int64_t* done, int64_t ce)
{
    const int64_t blocks = kernel_blocks(0);
    if (tables.scaled) {
        // The series serves only views of plain 80-bit values (past them it
        // has no blocks to skip).
        const long double cr = far_scale(dcr, ce), ci = far_scale(dci, ce);
        long double dr = cr, di = ci;
        *done = deep_series.skip / 8 <= blocks && deep_series_start(cr, ci, &dr, &di)
                    ? deep_series.skip / 8
                    : 0;
        if (*done == 0)
            return deep_wide_job_scaled(dcr, dci, ce, dcr, dci, ce, 1, blocks);
        return deep_wide_job_scaled(dr, di, 0, dcr, dci, ce, 1 + 8 * *done, blocks - *done);
    }
    long double dr = dcr, di = dci;
    *done = deep_series.skip / 8 <= blocks && deep_series_start(dcr, dci, &dr, &di)
                ? deep_series.skip / 8
                : 0;
    return {double(dr), double(di), dcr, dci, 1 + 8 * *done, blocks - *done, 0, KernelEnd::limit};
}

int deep_wide_shift(long double step_r, long double step_i, int64_t unit_exponent)
{
    if (!tables.scaled || unit_exponent)
        return 0;
    return std::ilogb(std::fmin(std::fabs(step_r), std::fabs(step_i)));
}

DeepWideJob deep_wide_job_scaled(long double dr, long double di, int64_t e, long double dcr,
                                 long double dci, int64_t ce, int64_t m, int64_t blocks)
{
    const FarComplex d = far_normalised(dr, di, e), c = far_normalised(dcr, dci, ce);
    return {double(d.re),     double(d.im), double(c.re), double(c.im), m, blocks, 0,
            KernelEnd::limit, d.e,          c.e};
}

int deep_wide_count(const DeepWideJob& job, int64_t done)
{
    switch (job.end) {
    case KernelEnd::escaped: return kernel_escape_count(0, job.blocks + done, job.s);
    case KernelEnd::cycle: return 0;
    case KernelEnd::limit: break;
    }
    return job.blocks + done >= kernel_blocks(0) ? 0 : -1;
}
