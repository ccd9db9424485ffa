// tileview's renderer against brute force with the same kernel: render time,
// kernel calls and iterations, lockstep steps, tiles, and the share of pixels
// equal to brute force, on a few views in the three screen modes; the render
// finished one orbit at a time beside two at a time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/common/chain_latency.h"
#include "bench/common/usage.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "kernel/paths.h"
#include "platform/machine/vpc_machine.h"
#include "programs/tileview.h"
#include "shell/state.h"
#include "tests/support/fixture.h"
#include "tests/support/windows.h"
#include "tile/parallel.h"
#include "tile/tile.h"
#include "tile/tile_internal.h"

namespace {

// Times tile_render from a cleared screen and sets it beside a per-pixel loop over the same view.
// For each mode and view, main renders one orbit at a time on one processor, then two at a time on
// all processors, then two at a time on one, and copies the frame after each. The runs talk
// through globals: render zeroes the kernel's and tiler's counters before each pass and reads them
// back after it. A screen must be open and a view set before render or brute_force, and a frame
// must be copied before the next render clears it.
const char usage[] =
    "Usage: bench_tile [--no-brute] [--renders N] [--cpus N]\n"
    "  tileview's renderer on four views in the three screen modes, linear, and the\n"
    "  default view banked; beside each, brute force with the same kernel, and the\n"
    "  render finished one orbit at a time beside two at a time (frames compared), and\n"
    "  on all processors, two at a time, against one.\n"
    "  --no-brute   skip the brute-force renders (most of the run's seven minutes)\n"
    "  --renders N  time N renders of each view and print the median (5)\n"
    "  --cpus N     processors for the parallel renders (all the host gives)\n";

// A mode's name in the figures, as its width x height.
struct ModeName {
    // Room for the longest result: two 32-bit ints of up to 11 characters each, the x and the
    // terminating null make 24.
    char text[24];
};

ModeName mode_name(const ScreenModeSize& m)
{
    ModeName n;
    std::snprintf(n.text, sizeof n.text, "%dx%d", m.width, m.height);
    return n;
}

// The steady clock never jumps when the system time is set, but its origin is arbitrary, so only
// differences between two calls mean anything.
double now_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void open_screen(int vbe_mode, bool linear)
{
    screen_release();
    fixture_open_vpc_screen(vbe_mode, linear);
}

// The derived values the render cycle sets before each render.
void set_view(const TestWindow& v)
{
    max_iter = v.max_iter;
    fixture_set_view(v.minr, v.maxr, v.mini, v.maxi);
    tolerance = tileview_program.default_tolerance;
    // Comes last, once the iteration limit, the bounds and the tolerance are in place.
    tile_setup();
}

struct Figures {
    double ms;
    // Counts of one render, not sums over the repeats; wasted is kept apart from calls and printed
    // as a share of them.
    uint64_t calls, iterations, wasted;
    TileCounters tiles;
    TileParallelFigures parallel;
};

// The median of several renders; the counts are those of each render, which
// are alike since the kernel's hint starts at 0 every time.
Figures render(int renders, int cpus)
{
    // The count stays in force after the return, so every caller passes the one it wants.
    vpc_set_cpu_count(cpus);
    std::vector<double> times;
    Figures f{};
    for (int r = 0; r < renders; r++) {
        tile_parallel_figures = {};
        screen_clear();
        inside_hint = 0;
        kernel_calls = kernel_iterations = kernel_wasted_calls = 0;
        tile_counters = {};
        // Only tile_render falls between the two clock readings; the clearing and the resets above
        // stay outside the time.
        double t0 = now_ms();
        tile_render();
        times.push_back(now_ms() - t0);
        f.calls = kernel_calls;
        f.iterations = kernel_iterations;
        f.wasted = kernel_wasted_calls;
        f.tiles = tile_counters;
        f.parallel = tile_parallel_figures;
    }
    std::sort(times.begin(), times.end());
    // Needs at least one render, which main ensures. Five times give index 2, the middle one; four
    // also give index 2, the upper of the middle pair.
    f.ms = times[times.size() / 2];
    return f;
}

std::vector<uint8_t> frame_copy()
{
    // Row by row without padding: at 640 wide, pixel (3, 2) is at 2 * 640 + 3 = 1283. brute_force
    // indexes the copy the same way.
    std::vector<uint8_t> pixels(size_t(screen.width) * size_t(screen.height));
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++)
            pixels[size_t(y) * size_t(screen.width) + size_t(x)] = screen_read(x, y);
    return pixels;
}

struct Brute {
    double ms;
    uint64_t iterations;
    // A fraction from 0 to 1; main scales it to per cent.
    double equal_share;
};

// Every pixel from z = c with start 1 on the View's own grid.
Brute brute_force(const std::vector<uint8_t>& tiled)
{
    // The same starting hint as a tiled render, so neither side inherits one from the run before.
    inside_hint = 0;
    kernel_calls = kernel_iterations = 0;
    uint64_t equal = 0;
    double t0 = now_ms();
    for (int y = 0; y < screen.height; y++) {
        // Multiplied out from the edge rather than summed step by step, so rounding does not build
        // up across the screen.
        double ci = view.neg_maxi + y * step_i;
        for (int x = 0; x < screen.width; x++) {
            double cr = view.minr + x * step_r;
            // Cut to eight bits like the bytes in the frame copy, so a count of 300 compares as
            // 44.
            uint8_t colour = uint8_t(iterate_point(cr, ci, cr, ci, 1));
            equal += colour == tiled[size_t(y) * size_t(screen.width) + size_t(x)];
        }
    }
    double ms = now_ms() - t0;
    return {ms, kernel_iterations, double(equal) / double(tiled.size())};
}

} // namespace

int main(int argc, char** argv)
{
    bool brute = true;
    int renders = 5;
    // 0 stands for all the host gives; --cpus never yields less than 1.
    int cpus_asked = 0;
    // An option that needs a value but comes last matches no branch and ends in the usage error. A
    // value that is not a number reads as 0 and is raised to 1.
    for (int a = 1; a < argc; a++) {
        if (bench_asks_help(argv[a]))
            bench_usage(usage, true);
        else if (std::strcmp(argv[a], "--no-brute") == 0)
            brute = false;
        else if (std::strcmp(argv[a], "--renders") == 0 && a + 1 < argc)
            renders = std::max(1, std::atoi(argv[++a]));
        else if (std::strcmp(argv[a], "--cpus") == 0 && a + 1 < argc)
            cpus_asked = std::max(1, std::atoi(argv[++a]));
        else
            bench_usage(usage, false);
    }
    const double latency = chain_latency_ns();
    vpc_set_cpu_count(cpus_asked);
    // Read back after setting, so that 0 has become an actual count for the renders and the
    // printout.
    const int cpus = vpc_cpu_count();
    std::printf("latency bound (one 80-bit chain): %.3f ns/iteration\n", latency);
    std::printf("targets on the default view: brute/tile >= 55x at 640x480, >= 75x at 1024x768;"
                " render <= 1.25 x iterations x latency (one processor);\n  two orbits at a time"
                " >= 1.5x faster than one, wasted calls < 5 %% of the accepted\n");
    // The target grows with the processors up to 15: 8 give 4.8x, 15 or more give 9.0x.
    std::printf("  with %d processors: speed-up >= %.1fx at 640x480 and 1024x768, redone tiles"
                " < 2 %%\n\n",
                cpus, 0.6 * (cpus < 15 ? cpus : 15));

    for (const ScreenModeSize& mode : screen_mode_sizes) {
        open_screen(mode.mode, true);
        const int pixels = screen.width * screen.height;
        for (const TestWindow& v : test_windows) {
            set_view(v);
            render_paths.interleave = false;
            Figures one = render(renders, 1);
            std::vector<uint8_t> in_order = frame_copy();
            render_paths.interleave = true;
            Figures all = render(renders, cpus);
            std::vector<uint8_t> tiled_all = frame_copy();
            Figures f = render(renders, 1);
            std::vector<uint8_t> tiled = frame_copy();
            // Interleaving may change the time but not the pixels, accepted calls or iterations. A
            // difference is only reported, and the run goes on.
            if (tiled != in_order || f.calls != one.calls || f.iterations != one.iterations)
                std::fprintf(stderr, "%s: interleaved render differs from the one in order\n", v.name);
            // Iterations times nanoseconds, scaled to milliseconds: 10 million at 2 ns make 20 ms.
            double bound_ms = double(f.iterations) * latency * 1e-6;
            std::printf("%-8s %-16s render %8.2f ms (%.2f x iterations x latency)\n",
                        mode_name(mode).text, v.name, f.ms, f.ms / bound_ms);
            std::printf("  one orbit at a time %8.2f ms: two at a time %.2fx faster, wasted calls"
                        " %llu (%.2f %% of the accepted)\n",
                        one.ms, one.ms / f.ms, (unsigned long long)f.wasted,
                        100.0 * double(f.wasted) / double(f.calls));
            std::printf("  kernel calls %8llu (%4.1f %% of pixels), iterations %9.3f M\n",
                        (unsigned long long)f.calls, 100.0 * double(f.calls) / pixels,
                        double(f.iterations) * 1e-6);
            std::printf("  tiles %llu, splits %llu, finished %llu, inside fills %llu, steps %llu\n",
                        (unsigned long long)f.tiles.processed, (unsigned long long)f.tiles.splits,
                        (unsigned long long)f.tiles.finished,
                        (unsigned long long)f.tiles.inside_fills, (unsigned long long)f.tiles.steps);
            // The share of redone tiles is over the finished ones, and prints as 0 when none were
            // counted.
            std::printf("  %d processors, two at a time, %8.2f ms: %5.2fx faster than one, %.2fx"
                        " than one at a time on one,\n    %.2f %% of tiles redone, frame %s,"
                        " calls %s\n",
                        cpus, all.ms, f.ms / all.ms, one.ms / all.ms,
                        all.parallel.finished
                            ? 100.0 * double(all.parallel.redone) / double(all.parallel.finished)
                            : 0.0,
                        tiled_all == tiled ? "identical" : "DIFFERS",
                        all.calls == f.calls && all.iterations == f.iterations ? "alike" : "DIFFER");
            if (brute) {
                // Runs while this view is still set, against the frame of the one-processor
                // interleaved render.
                Brute b = brute_force(tiled);
                std::printf("  brute force %9.1f ms, %9.3f M iterations: %5.1fx faster "
                            "(%5.1fx fewer iterations), %.2f %% of pixels equal\n",
                            b.ms, double(b.iterations) * 1e-6, b.ms / f.ms,
                            double(b.iterations) / double(f.iterations), 100.0 * b.equal_share);
            }
            // A run takes minutes, so each view's figures are pushed out at once even into a pipe
            // or file.
            std::fflush(stdout);
        }
        // The same default view through the 64 KB bank window.
        open_screen(mode.mode, false);
        // Set again because the screen was reopened and the loop above left the last view in
        // place; interleaving is still on from that loop.
        set_view(test_windows[0]);
        Figures f = render(renders, cpus);
        std::printf("%-8s %-16s render %8.2f ms banked, %llu kernel calls\n\n",
                    mode_name(mode).text, test_windows[0].name, f.ms, (unsigned long long)f.calls);
    }
    return 0;
}
