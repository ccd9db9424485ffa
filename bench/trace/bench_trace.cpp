// traceview's renderer against brute force with the same counting kernel, in
// each VESA mode, linear and banked: render time (median), cells and
// iterations computed, traces started, and what the walk costs beside the kernel.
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
    double trace_ms, kernel_ms, brute_ms;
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
Figures measure(int rounds)
{
    std::vector<double> trace, kernel, brute;
    Figures f{};
    for (int i = 0; i < rounds; i++) {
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
    return f;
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
    std::printf("%-9s %-6s %-13s %8s %9s %6s %10s %7s %9s %10s %7s %8s %6s %13s\n", "mode", "frame",
                "view", "trace ms", "cells", "share", "iter", "traces", "walk ms", "brute ms",
                "b iter", "speedup", "walk/k", "banks t/b");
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
                points.clear();
                recording = true;
                inside_hint = 0;
                trace_starts = 0;
                trace_render();
                recording = false;
                const uint64_t traces = trace_starts;
                Figures f = measure(s.renders);
                double pixels = double(screen.width) * screen.height;
                double walk_ms = f.trace_ms - f.kernel_ms;
                std::printf("%4dx%-4d %-6s %-13s %8.2f %9llu %5.1f%% %9.2fM %7llu %9.2f %10.2f %6.2fM %7.2fx %6.2f %6d/%-6d\n",
                            screen.width, screen.height, lfb ? "linear" : "banked", s.name,
                            f.trace_ms, (unsigned long long)f.calls, 100.0 * double(f.calls) / pixels,
                            double(f.iterations) * 1e-6, (unsigned long long)traces, walk_ms,
                            f.brute_ms, double(f.brute_iterations) * 1e-6, f.brute_ms / f.trace_ms,
                            walk_ms / f.kernel_ms, f.banks, f.brute_banks);
                std::fflush(stdout);
            }
        }
    }
    std::printf("walk ms: render time less the kernel replayed on the same points in the same order\n"
                "(the walk, the fills, the scan and the reset); walk/k: that over the kernel's time;\n"
                "banks t/b: bank switches of one trace and one brute-force render.\n"
                "Targets, default view at 640x480: speedup at least 3.3x, walk/k below 1.\n");
    return 0;
}
