// ns per iteration of iterate_point on long orbits, beside the latency bound
// of one plain 80-bit iteration chain measured in the same run, and of
// iterate_points, which runs several orbits at a time, beside iterate_point.
#include <chrono>
#include <cstdio>

#include "bench/common/chain_latency.h"
#include "bench/common/usage.h"
#include "kernel/kernel.h"

namespace {

// Points that never escape and whose orbits the cycle test cannot catch with
// min_step 0: every call runs all max_iter iterations.
const double points[][2] = {
    {-0.1, 0.1}, {-1.0, 0.1}, {0.2, 0.0}, {-1.31, 0.0}, {-0.12, 0.75}, {-0.5, 0.3},
};
constexpr int npoints = sizeof points / sizeof points[0];

double kernel_ns(bool traceview, uint8_t hint, int runs = 5)
{
    max_iter = 4'000'000;
    min_step = 0;
    double best = 1e30;
    volatile int sink = 0;
    for (int run = 0; run < runs; run++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < npoints; p++) {
            inside_hint = hint;
            double cr = points[p][0], ci = points[p][1];
            int count = traceview ? iterate_point(cr, ci) : iterate_point(cr, ci, cr, ci, 1);
            if (count != 0)
                std::fprintf(stderr, "point %g %g escaped: the figure is wrong\n", cr, ci);
            sink = sink + count;
        }
        auto t1 = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        // traceview's variant runs max_iter iterations, tileview's from start 1
        // rounds max_iter - 1 up to whole blocks: max_iter again.
        ns /= double(npoints) * max_iter;
        if (ns < best)
            best = ns;
    }
    return best;
}

// The same points as one batch of iterate_points, several orbits at a time.
double batch_ns(uint8_t hint, int runs = 5)
{
    max_iter = 4'000'000;
    min_step = 0;
    double best = 1e30;
    for (int run = 0; run < runs; run++) {
        KernelJob jobs[npoints];
        for (int p = 0; p < npoints; p++)
            jobs[p] = {points[p][0], points[p][1], points[p][0], points[p][1], 1, hint, {}, 0, 0};
        auto t0 = std::chrono::steady_clock::now();
        iterate_points(jobs, npoints);
        auto t1 = std::chrono::steady_clock::now();
        for (const KernelJob& j : jobs)
            if (j.count != 0 || j.blocks != max_iter / 8)
                std::fprintf(stderr, "point %g %g ended early: the figure is wrong\n", j.cr, j.ci);
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        ns /= double(npoints) * max_iter;
        if (ns < best)
            best = ns;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        bench_usage("Usage: bench_kernel\n"
                    "  ns per iteration of both kernel variants, with and without the cycle test,\n"
                    "  on orbits that never escape, beside one 80-bit chain's latency.\n",
                    bench_asks_help(argv[1]));
    double bound = chain_latency_ns();
    struct Row {
        const char* what;
        bool traceview;
        uint8_t hint;
    } rows[] = {
        {"traceview, no cycle test", true, 0},
        {"traceview, cycle test", true, 1},
        {"tileview,  no cycle test", false, 0},
        {"tileview,  cycle test", false, 1},
    };
    std::printf("latency bound (one 80-bit chain): %.3f ns/iteration\n", bound);
    for (const Row& r : rows) {
        double ns = kernel_ns(r.traceview, r.hint);
        std::printf("iterate_point %-26s %.3f ns/iteration, %5.1f %% of the bound\n", r.what, ns,
                    100.0 * bound / ns);
    }
    std::printf("target: iterate_points at >= 1.7 x the iterations per second of iterate_point\n");
    for (uint8_t hint : {0, 1}) {
        double single = kernel_ns(false, hint), batch = batch_ns(hint);
        std::printf("iterate_points tileview, %-15s %.3f ns/iteration, %.2f x iterate_point's "
                    "iterations per second\n",
                    hint ? "cycle test" : "no cycle test", batch, single / batch);
    }
    return 0;
}
