// traceview's renderer against brute force with the same counting kernel, in
// each VESA mode, linear and banked: render time (median), cells and
// iterations computed, traces started, and what the walk costs beside the
// kernel; then the same render on every processor, with the share of the
// walk's counts served from those computed ahead and the work computed
// ahead for nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "bench/common/usage.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "programs/traceview.h"
#include "shell/state.h"
#include "tests/support/fixture.h"
#include "trace/ahead.h"
#include "trace/trace.h"
#include "trace/trace_state.h"

namespace {

const char usage[] =
    "Usage: bench_trace [-q]\n"
    "  traceview's renderer on four views in the three screen modes, linear and\n"
    "  banked, against the kernel replayed on the same points and brute force.\n"
    "  -q  the default view only, linear, in each of the three modes, 41 renders each\n";

struct Scene {
    const char* name;
    double minr, maxr, mini, maxi;
    int max_iter;
    int renders; // rounds of trace, kernel replay and brute force
};
const Scene scenes[] = {
    {"default", traceview_program.default_bounds[0], traceview_program.default_bounds[1],
     traceview_program.default_bounds[2], traceview_program.default_bounds[3],
     traceview_program.default_max_iter, 21},
    {"deep boundary", -0.743644786, -0.743642986, 0.131825230, 0.131826580, 2000, 3},
    {"mostly inside", -0.60, 0.20, -0.30, 0.30, 152, 9},
    {"small regions", -0.7480, -0.7440, 0.1000, 0.1030, 500, 3},
};

bool recording = false;
std::vector<double> points; // the kernel's arguments in call order, for the replay

double now_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void brute_force()
{
    double ci = view.neg_maxi;
    for (int y = 0; y < screen.height; y++, ci = ci + step_i) {
        double cr = view.minr;
        for (int x = 0; x < screen.width; x++, cr = cr + step_r)
            screen_plot(x, y, uint8_t(iterate_point(cr, ci)));
    }
}

struct Figures {
    double trace_ms, kernel_ms, brute_ms, all_ms;
    uint64_t calls, iterations, brute_calls, brute_iterations;
    int banks, brute_banks;
};

int last_banks; // bank switches of the last timed render

double timed_ms(void (*render)())
{
    screen_clear();
    vpc_clear_bios_calls(); // the machine logs every call; keep the log short
    inside_hint = 0;
    kernel_calls = kernel_iterations = 0;
    int banks = vpc_bank_switches();
    double t0 = now_ms();
    render();
    double ms = now_ms() - t0;
    last_banks = vpc_bank_switches() - banks;
    return ms;
}

// The kernel alone on the points one render computed, in the same order.
void replay()
{
    volatile int sink = 0;
    for (size_t k = 0; k < points.size(); k += 2)
        sink = sink + iterate_point(points[k], points[k + 1]);
}

// Rounds of trace, replay and brute force in turn, so that a burst of load on
// the machine falls on all three alike; medians of each.
Figures measure(int rounds, int cpus)
{
    std::vector<double> trace, kernel, brute, all;
    Figures f{};
    for (int i = 0; i < rounds; i++) {
        vpc_set_cpu_count(cpus);
        all.push_back(timed_ms(trace_render));
        vpc_set_cpu_count(1);
        trace.push_back(timed_ms(trace_render));
        f.calls = kernel_calls;
        f.iterations = kernel_iterations;
        f.banks = last_banks;
        kernel.push_back(timed_ms(replay));
        brute.push_back(timed_ms(brute_force));
        f.brute_calls = kernel_calls;
        f.brute_iterations = kernel_iterations;
        f.brute_banks = last_banks;
    }
    f.trace_ms = median(trace);
    f.kernel_ms = median(kernel);
    f.brute_ms = median(brute);
    f.all_ms = median(all);
    return f;
}

// What a render on every processor computed ahead: cells and iterations,
// and of those what its walk never took.
struct Ahead {
    uint64_t cells, iterations, wasted_cells, wasted_iterations;
};

Ahead ahead_figures()
{
    Ahead a{};
    for (int k = 0; k < trace_ahead.piece_count; k++) {
        a.cells += trace_ahead.pieces[k].computed;
        a.iterations += trace_ahead.pieces[k].iterations;
    }
    // A cell left holds what its piece computed; the same job again says what it cost.
    for (int32_t y = 0; y < count_buffer.height; y++)
        for (int32_t x = 0; x < count_buffer.width; x++) {
            const int32_t v = trace_ahead.counts[y][x];
            if (v == ahead_none || v == ahead_taken)
                continue;
            const double r = trace_ahead.scan_r[x], i = trace_ahead.scan_i[y];
            KernelJob job{r, i, r, i, 0, 1, KernelEnd::limit, 0, 0};
            iterate_points(&job, 1);
            a.wasted_cells++;
            a.wasted_iterations += 8 * uint64_t(job.blocks);
        }
    return a;
}

} // namespace

// The tracer's calls, wrapped at link time: the kernel's arguments for the
// replay, and the traces a render starts.
uint64_t trace_starts = 0;

extern "C" int __real__Z13iterate_pointdd(double cr, double ci);
extern "C" int __wrap__Z13iterate_pointdd(double cr, double ci)
{
    if (recording) {
        points.push_back(cr);
        points.push_back(ci);
    }
    return __real__Z13iterate_pointdd(cr, ci);
}

extern "C" void __real__Z12trace_regioniidd(int32_t x, int32_t y, double cr, double ci);
extern "C" void __wrap__Z12trace_regioniidd(int32_t x, int32_t y, double cr, double ci)
{
    trace_starts++;
    __real__Z12trace_regioniidd(x, y, cr, ci);
}

int main(int argc, char** argv)
{
    bool quick = false;
    for (int a = 1; a < argc; a++) {
        if (bench_asks_help(argv[a]))
            bench_usage(usage, true);
        else if (std::string_view(argv[a]) == "-q")
            quick = true;
        else
            bench_usage(usage, false);
    }
    vpc_set_cpu_count(0);
    const int cpus = vpc_cpu_count();
    std::printf("%-9s %-6s %-13s %8s %9s %6s %10s %7s %9s %10s %7s %8s %6s %13s | %6s %6s %6s %6s %6s %6s\n",
                "mode", "frame", "view", "trace ms", "cells", "share", "iter", "traces", "walk ms",
                "brute ms", "b iter", "speedup", "walk/k", "banks t/b", "all ms", "1/all", "served",
                "ahead", "w cell", "w iter");
    for (const ScreenModeSize& size : screen_mode_sizes) {
        const int mode = size.mode;
        for (bool lfb : {true, false}) {
            if (quick && !lfb)
                continue;
            screen_release();
            std::FILE* saved = stdout;
            stdout = std::fopen("/dev/null", "w"); // the mode report
            fixture_open_vpc_screen(mode, lfb);
            std::fclose(stdout);
            stdout = saved;
            trace_release();
            trace_setup();
            points.reserve(size_t(screen.width) * size_t(screen.height) * 2);
            for (Scene s : scenes) {
                if (quick && s.name != scenes[0].name)
                    continue;
                if (quick)
                    s.renders = 41;
                max_iter = s.max_iter;
                fixture_set_view(s.minr, s.maxr, s.mini, s.maxi);
                // The walk's own calls are recorded: one processor's render.
                vpc_set_cpu_count(1);
                points.clear();
                recording = true;
                inside_hint = 0;
                trace_starts = 0;
                trace_render();
                recording = false;
                const uint64_t traces = trace_starts;
                Figures f = measure(s.renders, cpus);
                // Once more on every processor, for what it computed ahead.
                vpc_set_cpu_count(cpus);
                screen_clear();
                inside_hint = 0;
                trace_render();
                const uint64_t taken = trace_ahead.served,
                               walk_calls = taken + trace_ahead.refused + trace_ahead.missing;
                const Ahead a = ahead_figures();
                double pixels = double(screen.width) * screen.height;
                double walk_ms = f.trace_ms - f.kernel_ms;
                std::printf(
                    "%4dx%-4d %-6s %-13s %8.2f %9llu %5.1f%% %9.2fM %7llu %9.2f %10.2f %6.2fM %7.2fx %6.2f %6d/%-6d"
                    " | %6.2f %5.2fx %5.1f%% %5.2fx %5.1f%% %5.1f%%\n",
                    screen.width, screen.height, lfb ? "linear" : "banked", s.name, f.trace_ms,
                    (unsigned long long)f.calls, 100.0 * double(f.calls) / pixels,
                    double(f.iterations) * 1e-6, (unsigned long long)traces, walk_ms, f.brute_ms,
                    double(f.brute_iterations) * 1e-6, f.brute_ms / f.trace_ms,
                    walk_ms / f.kernel_ms, f.banks, f.brute_banks, f.all_ms, f.trace_ms / f.all_ms,
                    walk_calls ? 100.0 * double(taken) / double(walk_calls) : 0.0,
                    f.iterations ? double(a.iterations) / double(f.iterations) : 0.0,
                    a.cells ? 100.0 * double(a.wasted_cells) / double(a.cells) : 0.0,
                    a.iterations ? 100.0 * double(a.wasted_iterations) / double(a.iterations) : 0.0);
                std::fflush(stdout);
            }
        }
    }
    std::printf("walk ms: render time less the kernel replayed on the same points in the same order\n"
                "(the walk, the fills, the scan and the reset); walk/k: that over the kernel's time;\n"
                "banks t/b: bank switches of one trace and one brute-force render.\n"
                "All columns left of | are one processor's (today's render).\n"
                "all ms: the render on every processor (%d); 1/all: one processor's time over it;\n"
                "served: the walk's counts taken from those computed ahead; ahead: iterations computed\n"
                "ahead over one processor's; w cell, w iter: of the cells and iterations computed ahead,\n"
                "those the walk never took.\n"
                "Targets, default view at 640x480: speedup at least 3.3x, walk/k below 1, all ms within\n"
                "1.1x of trace ms; \"deep boundary\" and \"small regions\": 1/all at least 8x.\n",
                cpus);
    return 0;
}
