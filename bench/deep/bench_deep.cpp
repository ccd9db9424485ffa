// Deep views: both renderers at 640 x 480 on a boundary view at 2^100 with
// -i 20000, at 2^1000 with -i 50000 and on the boundary of a minibrot of
// period 1002 at 2^2500 with -i 21000, on one and on all processors, with
// the steps and without; the
// reference orbit's time; the deep kernel's iterations per second beside the
// shallow kernel's on the same orbits; the speed-up against brute force in
// MPFR, timed on a sample of the pixels; and a long session at one depth,
// its thousandth visit to a window against its first (--long-session: that
// alone; --kernels: the kernels' lines alone; --tileview: tileview's
// seahorse and default-view lines alone; --dive: a Shift+click's cost
// beside a click's alone, also printed after the long session; --far: near
// i past the 80-bit range alone, also printed at the end; --far-fidelity:
// near i at 2^-100000 and minibrots at 2^-50000 and 2^-100000 against the
// brute force, minutes, alone and only on request; --lanes: the
// lanes in doubles against the 80-bit kernel, on the seahorse valley and a
// period-844 boundary, and the kernels' lines; --fidelity: traceview's
// seahorse pictures on both kernels against the MPFR brute force;
// --boundary [N]: the period-844 boundary's lines alone, at its first N
// limits; --rescaled: the views past 2^-400 on the rescaled lanes against
// the scalar kernels, also printed at the end).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deep/deep_kernel.h"
#include "deep/far.h"
#include "deep/reference.h"
#include "deep/series.h"
#include "deep/steps.h"
#include "deep/wide.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "kernel/paths.h"
#include "platform/machine/vpc_machine.h"
#include "programs/tileview.h"
#include "shell/explore.h"
#include "shell/zoom.h"
#include "tests/deep/brute.h"
#include "tests/deep/far_check.h"
#include "tests/deep/far_minibrots.h"
#include "tests/deep/far_views.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tile/deep_finish.h"
#include "tile/tile.h"
#include "tile/tile_internal.h"
#include "trace/trace.h"
#include "trace/trace_state.h"
#include "view/deep_view.h"

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

PlainScreen frame;

struct Renderer {
    const char* name;
    void (*render)();
};

double render_ms(void (*render)(), int cpus)
{
    vpc_set_cpu_count(cpus);
    std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
    inside_hint = 0;
    const double t = now();
    view_derive_steps();
    // tileview's step between the derivation and the render, as in the cycle.
    if (render == tile_render)
        tile_prepare();
    render();
    return 1000 * (now() - t);
}

// Seconds per pixel of the MPFR brute force, on every 97th pixel (one processor).
double brute_seconds_per_pixel(int width, int height)
{
    const DeepFrame& f = deep_frame;
    const mpfr_prec_t prec = f.prec + 64;
    int n = 0;
    const double t = now();
    for (int k = 0; k < width * height && n < 40; k += 97, n++) {
        Mp cr(0.0, prec), ci(0.0, prec);
        mpfr_mul_si(cr.get(), f.step_r.get(), k % width, MPFR_RNDN);
        mpfr_add(cr.get(), cr.get(), deep_view.minr.get(), MPFR_RNDN);
        mpfr_mul_si(ci.get(), f.step_i.get(), k / width, MPFR_RNDN);
        mpfr_add(ci.get(), ci.get(), deep_view.neg_maxi.get(), MPFR_RNDN);
        brute_count(cr, ci, prec);
    }
    return (now() - t) / n;
}

// Iterations a second of both kernels on the same orbits: points inside the
// main cardioid around c0 = -0.5 + 0.3i, which run to the limit, both with
// the cycle test off (and the deep one with its reference at c0).
void kernel_rates()
{
    const int points = 400;
    const int saved = max_iter;
    max_iter = 20000;
    const double c0r = -0.5, c0i = 0.3;
    deep_reference_forget();
    deep_reference_compute(Mp(c0r, 128), Mp(c0i, 128), 128);
    const double spread = 1e-6;
    // The same orbits as one batch each: two orbits at a time in one loop.
    std::vector<KernelJob> shallow_jobs;
    std::vector<DeepJob> deep_jobs;
    for (int k = 0; k < points; k++) {
        const double cr = c0r + spread * k / points;
        shallow_jobs.push_back({cr, c0i, cr, c0i, 0, 0, KernelEnd::cycle, 0, 0});
        const long double dcr = spread * k / points;
        deep_jobs.push_back({dcr, 0.0L, dcr, 0.0L, 0, 0, KernelEnd::cycle, 0, 0});
    }
    // Each the best of five, taken in turns: the machine is shared.
    std::vector<DeepWideJob> wide_jobs;
    for (int k = 0; k < points; k++) {
        int64_t done = 0;
        wide_jobs.push_back(deep_wide_job_at(spread * k / points, 0.0, &done));
    }
    deep_wide_prepare();
    render_paths.wide_cycle_test = false;
    double shallow_s = 1e30, deep_s = 1e30, shallow_lanes_s = 1e30, deep_lanes_s = 1e30;
    double wide_s[3] = {1e30, 1e30, 1e30};
    const DeepWidePath paths[3] = {DeepWidePath::narrow, DeepWidePath::avx2, DeepWidePath::avx512};
    for (int round = 0; round < 5; round++) {
        double t = now();
        for (int k = 0; k < points; k++) {
            inside_hint = 0;
            iterate_point(c0r + spread * k / points, c0i);
        }
        shallow_s = std::min(shallow_s, now() - t);
        t = now();
        for (int k = 0; k < points; k++) {
            inside_hint = 0;
            deep_iterate_point(spread * k / points, 0.0L);
        }
        deep_s = std::min(deep_s, now() - t);
        t = now();
        iterate_points(shallow_jobs.data(), points);
        shallow_lanes_s = std::min(shallow_lanes_s, now() - t);
        t = now();
        deep_iterate_points(deep_jobs.data(), points);
        deep_lanes_s = std::min(deep_lanes_s, now() - t);
        for (int w = 0; w < 3; w++) {
            render_paths.wide_path = paths[w];
            std::vector<DeepWideJob> batch = wide_jobs;
            t = now();
            deep_wide_run(batch.data(), points);
            wide_s[w] = std::min(wide_s[w], now() - t);
        }
        render_paths.wide_path = DeepWidePath::best;
    }
    const double its = double(points) * max_iter;
    std::printf("kernels on the same %d orbits of %d iterations: shallow %.0f M iterations/s, deep %.0f M/s: "
                "a deep iteration costs %.2f shallow ones (target <= 1.6)\n",
                points, max_iter, its / shallow_s / 1e6, its / deep_s / 1e6, deep_s / shallow_s);
    std::printf("  the same as batches: shallow lanes %.0f M/s, deep lanes %.0f M/s (%.2fx one deep lane): "
                "a deep iteration costs %.2f shallow ones in lanes\n",
                its / shallow_lanes_s / 1e6, its / deep_lanes_s / 1e6, deep_s / deep_lanes_s,
                deep_lanes_s / shallow_lanes_s);
    render_paths.wide_cycle_test = true;
    const double best = std::min(wide_s[1], wide_s[2]);
    std::printf("  the lanes in doubles: SSE2 %.0f M/s, AVX2 %.0f M/s, AVX-512 %.0f M/s (a path the processor "
                "lacks runs the next narrower): the best %.2fx the 80-bit lane (target >= 4), %.2fx the "
                "shallow lanes (target > 1)\n",
                its / wide_s[0] / 1e6, its / wide_s[1] / 1e6, its / wide_s[2] / 1e6, deep_s / best,
                shallow_lanes_s / best);
    max_iter = saved;
    deep_reference_forget();
}

// The same on short orbits that escape, near the deep view's reference: the
// calls' own cost and the rebases weigh in.
void short_rates()
{
    const DeepFrame& f = deep_frame;
    const double cr = mp_double(f.centre_r), ci = mp_double(f.centre_i);
    const int points = 20000;
    uint64_t shallow_it = 0, deep_it = 0;
    double t = now();
    for (int k = 0; k < points; k++) {
        inside_hint = 0;
        shallow_it += uint64_t(iterate_point(cr + 1e-3 * k / points, ci));
    }
    const double shallow_s = now() - t;
    t = now();
    for (int k = 0; k < points; k++) {
        inside_hint = 0;
        deep_it += uint64_t(deep_iterate_point(1e-3L * k / points, 0.0L));
    }
    const double deep_s = now() - t;
    std::printf("  escaping orbits near the reference (%.0f iterations on average): shallow %.0f M/s, deep %.0f M/s, "
                "%.2f\n",
                double(deep_it) / points, shallow_it / shallow_s / 1e6, deep_it / deep_s / 1e6,
                (deep_s / deep_it) / (shallow_s / shallow_it));
}

// A long session at one depth: traceview at 2^100 near i, -i 4000, its
// render on the first visit and again after 1,000 pairs of zoom in and out
// at the same pixels (which come back to the same window), with the bounds'
// bits and the zoom arithmetic's time per pair at the start and the end.
void long_session(int cpus)
{
    max_iter = 4000;
    deep_case_open({"", "0", "1", 100, 0.31, 0.27, max_iter});
    view_derive_window();
    zoom_in(320, 240);
    auto render = [&] {
        deep_reference_forget();
        return render_ms(trace_render, cpus);
    };
    const double first = render();
    const long first_bits = long(mpfr_get_prec(deep_view.minr.get()));
    const int pairs = 1000, timed = 100;
    double start_s = 0, end_s = 0;
    for (int k = 0; k < pairs; k++) {
        const int x = (k * 37) % 640, y = (k * 23) % 480;
        const double t = now();
        view_derive_window();
        zoom_in(x, y);
        view_derive_window();
        zoom_out(x, y);
        const double took = now() - t;
        if (k < timed)
            start_s += took;
        if (k >= pairs - timed)
            end_s += took;
    }
    const double last = render();
    std::printf("a long session at 2^100 near i, -i 4000, traceview on %d processors: the first visit %.1f ms, "
                "the same window after %d in/out pairs %.1f ms (%.2f); the bounds' bits %ld and %ld; "
                "the zooms of a pair %.0f us over the first %d pairs, %.0f us over the last %d\n",
                cpus, first, pairs, last, last / first, first_bits,
                long(mpfr_get_prec(deep_view.minr.get())), 1e6 * start_s / timed, timed,
                1e6 * end_s / timed, timed);
}

// The boundary of a period-844 minibrot 2^-98 wide, inside pixels beside
// escaping ones and the reference outside: both programs at -i 10^5, 10^6
// and 10^7, on one processor and on all; the limit should not set the time.
void boundary_lines(int cpus, int top)
{
    const int limits[3] = {100000, 1000000, 10000000};
    for (const Renderer r : {Renderer{"traceview", trace_render}, Renderer{"tileview", tile_render}}) {
        double ms[3][2] = {};
        int inside = 0;
        for (int k = 0; k < top; k++) {
            max_iter = limits[k];
            deep_case_open(minibrot_844);
            deep_reference_forget();
            for (int c = 0; c < 2; c++)
                ms[k][c] = render_ms(r.render, c ? cpus : 1);
            if (k == 0 && r.render == trace_render) {
                inside = 0;
                for (int y = 0; y < 480; y++)
                    for (int x = 0; x < 640; x++)
                        inside += count_buffer.rows[y][x] == 0;
            }
        }
        std::printf("%s, %s: -i 10^5 %.0f ms on one processor, %.0f ms on %d; 10^6 %.0f and %.0f ms; "
                    "10^7 %.0f and %.0f ms (%.2f and %.2f times 10^5; target <= 2); the reference %lld "
                    "points, period %lld; %d pixels inside\n",
                    minibrot_844.what, r.name, ms[0][0], ms[0][1], cpus, ms[1][0], ms[1][1],
                    ms[2][0], ms[2][1], ms[2][0] / ms[0][0], ms[2][1] / ms[0][1],
                    (long long)deep_reference_length, (long long)deep_reference_period, inside);
    }
}

// Both programs on the seahorse valley views just past doubles, with the
// lanes in doubles and on the 80-bit kernel alone; then the boundary of a
// period-844 minibrot, inside pixels beside escaping ones, where the limit
// should not set the time.
void lanes_lines(int cpus, bool tileview_only)
{
    for (const long depth : {52L, 54L}) {
        max_iter = 20000;
        deep_case_open({"seahorse", "-0.7436438870371587", "0.1318259042053120", depth, 0, 0, max_iter});
        deep_reference_forget();
        view_derive_steps();
        {
            // The kernel alone: every pixel of the view as one batch, one processor.
            const DeepFrame& f = deep_frame;
            std::vector<DeepWideJob> jobs;
            int64_t done = 0;
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 640; x++)
                    jobs.push_back(deep_wide_job_at(double(f.minr + f.step_r_ld * x),
                                                    double(f.neg_maxi + f.step_i_ld * y), &done));
            // With the stops on attracting cycles and without, the best of
            // three taken in turns: what the tests cost where they never hold.
            double seconds = 1e30, seconds_off = 1e30, its = 0;
            for (int round = 0; round < 3; round++)
                for (const bool trap : {true, false}) {
                    std::vector<DeepWideJob> batch = jobs;
                    render_paths.wide_trap_test = trap;
                    const double t = now();
                    deep_wide_run(batch.data(), int(batch.size()));
                    (trap ? seconds : seconds_off) = std::min(trap ? seconds : seconds_off, now() - t);
                    its = 0;
                    for (const DeepWideJob& j : batch)
                        its += 8.0 * double(j.blocks);
                }
            render_paths.wide_trap_test = true;
            std::printf("seahorse 2^-%ld wide, -i 20000: the lanes on every pixel in one batch %.0f ms, "
                        "%.0f M iterations/s; without the stops on attracting cycles %.0f ms (%.3f)\n",
                        depth - 2, 1000 * seconds, its / seconds / 1e6, 1000 * seconds_off,
                        seconds / seconds_off);
        }
        for (const Renderer r :
             {Renderer{"traceview", trace_render}, Renderer{"tileview", tile_render}}) {
            if (tileview_only && r.render != tile_render)
                continue;
            // [0] 80 bits, [1] the lanes, [2] 80 bits without the stops on
            // attracting cycles: what the 80-bit kernel cost before them.
            double ms[3][2];
            for (int path = 0; path < 3; path++) {
                render_paths.wide_lanes = path == 1;
                render_paths.wide_trap_test = path != 2;
                ms[path][0] = render_ms(r.render, 1);
                ms[path][1] = render_ms(r.render, cpus);
            }
            render_paths.wide_lanes = true;
            render_paths.wide_trap_test = true;
            std::printf("seahorse 2^-%ld wide, -i 20000, %s: the lanes %.0f ms on one processor, %.0f ms on %d; "
                        "80 bits %.0f and %.0f ms (%.1fx and %.1fx faster; target >= 7x); 80 bits without "
                        "the cycle stops %.0f and %.0f ms\n",
                        depth - 2, r.name, ms[1][0], ms[1][1], cpus, ms[0][0], ms[0][1],
                        ms[0][0] / ms[1][0], ms[0][1] / ms[1][1], ms[2][0], ms[2][1]);
        }
    }
    if (!tileview_only)
        boundary_lines(cpus, 3);
}

// traceview's seahorse valley pictures, on the lanes and on the 80-bit
// kernel, against the MPFR brute force (--fidelity; a smaller screen, for
// the brute force's sake).
void fidelity_lines()
{
    const int width = 160, height = 120;
    plain_screen_open(frame, width, height);
    trace_release();
    trace_setup();
    for (const long depth : {52L, 54L}) {
        max_iter = 20000;
        deep_case_open({"seahorse", "-0.7436438870371587", "0.1318259042053120", depth, 0, 0, max_iter});
        std::vector<int> counts[2];
        for (int lanes = 0; lanes < 2; lanes++) {
            render_paths.wide_lanes = lanes;
            render_ms(trace_render, 1);
            for (int y = 0; y < height; y++)
                counts[lanes].insert(counts[lanes].end(), count_buffer.rows[y],
                                     count_buffer.rows[y] + width);
        }
        render_paths.wide_lanes = true;
        const std::vector<int> brute = brute_picture(width, height);
        const Agreement a = agreement(counts[1], brute, width, height);
        const Agreement b = agreement(counts[0], brute, width, height);
        std::printf(
            "seahorse 2^-%ld wide, -i 20000, traceview at %d x %d against the MPFR brute force: the lanes "
            "%.2f %% equal (largest patch %d), 80 bits %.2f %% (%d); target >= 99.5 %%, patch <= 16\n",
            depth - 2, width, height, 100 * a.equal, a.largest_patch, 100 * b.equal, b.largest_patch);
    }
}

// A Shift+click's cost beside a click's into the same window (the last of
// the dive's four zooms, taken alone) at 2^1000 near i, -i 50000, and on the
// minibrot's boundary at 2^2500, from the press to the frame: the zooms, the
// render's derivation and the render, on all processors, the best of three
// in turns. The windows between a dive's zooms are the arithmetic's alone.
void dive_against_click(int cpus)
{
    const int x = 331, y = 245;
    for (const DeepCase& at :
         {DeepCase{"at 2^1000 near i, -i 50000", "0", "1", 1000, 0.31, 0.27, 50000}, minibrot_1002})
        for (const Renderer r :
             {Renderer{"tileview", tile_render}, Renderer{"traceview", trace_render}}) {
            max_iter = at.limit;
            double click = 1e30, dive = 1e30, arithmetic = 1e30;
            for (int k = 0; k < 3; k++)
                for (bool shift : {false, true}) {
                    deep_case_open(at);
                    view_derive_window();
                    // The click starts where the dive's last zoom does.
                    for (int z = 0; !shift && z < 3; z++) {
                        explore_zoom_in(z ? 320 : x, z ? 240 : y);
                        view_derive_window();
                    }
                    deep_reference_forget();
                    const double t = now();
                    if (shift)
                        explore_dive(x, y);
                    else
                        explore_click(MouseClick::left, 320, 240);
                    const double zoomed = now();
                    const double ms = 1000 * (zoomed - t) + render_ms(r.render, cpus);
                    double& best = shift ? dive : click;
                    best = std::min(best, ms);
                    if (shift)
                        arithmetic = std::min(arithmetic, 1000 * (zoomed - t));
                }
            std::printf("%s %s, %d processors: a click %.1f ms to the frame, a Shift+click into the "
                        "same window %.1f ms (%.2f times, target <= 1.1; its four zooms %.2f ms)\n",
                        r.name, at.what, cpus, click, dive, dive / click, arithmetic);
        }
}

// Past the 80-bit range: near c = i with -i 4000, each program's render on
// all processors with its reference already computed, at 2^-20000 and
// 2^-100000 beside the same view at 2^-1000; and the reference orbit's time
// and memory at 2^-100000 with -i 4000 and -i 100000.
void far_views(int cpus)
{
    const long depths[] = {1000, 20000, 100000};
    double base[2] = {0, 0};
    max_iter = 4000;
    for (long depth : depths) {
        deep_case_open({"", "0", "1", depth, 0.31, 0.27, max_iter});
        deep_reference_forget();
        const double t = now();
        view_derive_steps();
        const double ref_s = now() - t;
        int k = 0;
        for (const Renderer r :
             {Renderer{"tileview", tile_render}, Renderer{"traceview", trace_render}}) {
            // The best of three, taken in turns with nothing between: the machine is shared.
            double ms = 1e30;
            for (int round = 0; round < 3; round++)
                ms = std::min(ms, render_ms(r.render, cpus));
            if (depth == depths[0])
                base[k] = ms;
            std::printf("near i at 2^-%ld, -i 4000, %-9s on %d processors: %8.1f ms without the reference "
                        "(%.2f times 2^-1000's, target <= 2); its reference %.2f s\n",
                        depth, r.name, cpus, ms, ms / base[k], ref_s);
            k++;
        }
    }
    for (int limit : {4000, 100000}) {
        max_iter = limit;
        deep_case_open({"", "0", "1", 100000, 0.31, 0.27, max_iter});
        deep_reference_forget();
        view_derive_window();
        const double t = now();
        deep_reference_compute(deep_frame.centre_r, deep_frame.centre_i, deep_frame.prec);
        const double ref_s = now() - t;
        // The orbit's points, its small points with their own exponent, and
        // the few MPFR numbers of the view's bits it is iterated in.
        const double mib =
            double(deep_reference_length * int64_t(sizeof(DeepPoint) + sizeof(DeepSplitPoint)) +
                   deep_far_point_count * int64_t(sizeof(DeepFarPoint)) +
                   8 * int64_t(deep_frame.prec / 8)) /
            (1 << 20);
        std::printf("the reference at 2^-100000 near i, -i %d: %.2f s, %.1f MiB (%lld points at %ld bits)\n",
                    limit, ref_s, mib, (long long)deep_reference_length, (long)deep_frame.prec);
    }
    deep_reference_forget();
}

// Past a pixel step of 2^-400 the lanes rescale their differences: each
// view on the rescaled lanes beside the scalar kernels it had before (80
// bits to 2^-16000, the far kernel past it), on one and on all processors.
void rescaled_views(int cpus)
{
    const DeepCase views[] = {
        {"near i at 2^-1000, -i 4000", "0", "1", 1000, 0.31, 0.27, 4000},     minibrot_1002,
        {"near i at 2^-20000, -i 4000", "0", "1", 20000, 0.31, 0.27, 4000},   minibrot_8003,
        {"near i at 2^-100000, -i 4000", "0", "1", 100000, 0.31, 0.27, 4000},
    };
    // Within the 80-bit range too, where the 80-bit kernel serves otherwise.
    render_paths.wide_rescaled_80 = true;
    for (const DeepCase& c : views) {
        max_iter = c.limit;
        deep_case_open(c);
        deep_reference_forget();
        view_derive_steps();
        for (const Renderer r :
             {Renderer{"tileview", tile_render}, Renderer{"traceview", trace_render}}) {
            double ms[2][2];
            for (int p = 0; p < 2; p++) {
                const int n = p ? cpus : 1;
                ms[p][0] = ms[p][1] = 1e30;
                // The best of three, taken in turns: the machine is shared.
                for (int round = 0; round < 3; round++)
                    for (int lanes = 0; lanes < 2; lanes++) {
                        render_paths.wide_lanes = lanes;
                        ms[p][lanes] = std::min(ms[p][lanes], render_ms(r.render, n));
                    }
                render_paths.wide_lanes = true;
            }
            std::printf("%s, %-9s: one processor %.1f ms rescaled lanes, %.1f ms scalar (%.2fx); "
                        "%d processors %.1f ms and %.1f ms (%.2fx)\n",
                        c.what, r.name, ms[0][1], ms[0][0], ms[0][0] / ms[0][1], cpus, ms[1][1],
                        ms[1][0], ms[1][0] / ms[1][1]);
        }
    }
    render_paths.wide_rescaled_80 = false;
    deep_reference_forget();
}

// Past the 80-bit range, the cases too heavy for the tests: near i at
// 2^-100000 and minibrots at 2^-50000 and 2^-100000, sampled pixels of both
// programs against the MPFR brute force (minutes: a pixel there is up to
// 500,000 iterations at 100,000 bits).
void far_fidelity()
{
    const FarCase cases[] = {
        {{"near i at 2^100000, -i 81000", "0", "1", 100000, 0.22, -0.35, 81000}, 8, 6, 3},
        {minibrot_20002(), 12, 9, 6},
        {minibrot_40001(), 8, 6, 4},
    };
    for (const FarCase& s : cases) {
        const double t = now();
        const FarAgreement a = far_agreement(s);
        std::printf("%s, %d x %d: counts %d to %d; of %d sampled pixels traceview equals the brute force at "
                    "%d, tileview within 3 of its +2 at %d (target: all); %.0f s\n",
                    s.c.what, s.width, s.height, a.lo, a.hi, a.pixels, a.equal, a.within, now() - t);
        for (const std::string& miss : a.misses)
            std::printf("  %s\n", miss.c_str());
        std::fflush(stdout);
    }
    deep_far_unit_exponent = 0;
    deep_reference_forget();
}

} // namespace

int main(int argc, char** argv)
{
    bool brute = !(argc > 1 && std::strcmp(argv[1], "--no-brute") == 0);
    VpcConfig config;
    vpc_machine_reset(config);
    plain_screen_open(frame, 640, 480);
    tolerance = 0.1;
    tile_setup();
    trace_setup();
    vpc_set_cpu_count(0);
    const int cpus = vpc_cpu_count();
    // --long-session: that figure alone.
    if (argc > 1 && std::strcmp(argv[1], "--long-session") == 0) {
        long_session(cpus);
        return 0;
    }
    // --dive: a Shift+click's cost beside a click's alone.
    if (argc > 1 && std::strcmp(argv[1], "--dive") == 0) {
        explore_start();
        dive_against_click(cpus);
        return 0;
    }
    // --far: the lines past the 80-bit range alone.
    if (argc > 1 && std::strcmp(argv[1], "--far") == 0) {
        far_views(cpus);
        return 0;
    }
    // --rescaled: the views past 2^-400 on the rescaled lanes and the scalar kernels.
    if (argc > 1 && std::strcmp(argv[1], "--rescaled") == 0) {
        rescaled_views(cpus);
        return 0;
    }
    // --far-fidelity: the heavy cases past the 80-bit range against the brute force.
    if (argc > 1 && std::strcmp(argv[1], "--far-fidelity") == 0) {
        far_fidelity();
        return 0;
    }
    // --kernels: the kernels' lines alone.
    if (argc > 1 && std::strcmp(argv[1], "--kernels") == 0) {
        kernel_rates();
        return 0;
    }
    // --tileview: the tileview lines alone (the seahorse and the default view).
    const bool tileview_only = argc > 1 && std::strcmp(argv[1], "--tileview") == 0;
    // --fidelity: traceview's seahorse pictures against the brute force.
    if (argc > 1 && std::strcmp(argv[1], "--fidelity") == 0) {
        fidelity_lines();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--boundary") == 0) {
        boundary_lines(cpus, argc > 2 ? std::atoi(argv[2]) : 3);
        return 0;
    }
    // --lanes: the seahorse, the period-844 boundary and the kernels' lines.
    if (argc > 1 && std::strcmp(argv[1], "--lanes") == 0) {
        lanes_lines(cpus, false);
        kernel_rates();
        return 0;
    }
    brute = brute && !tileview_only;
    struct Case {
        DeepCase view;
    } cases[] = {{{"boundary near i at 2^100, -i 20000", "0", "1", 100, 0.31, 0.27, 20000}},
                 {{"boundary near i at 2^1000, -i 50000", "0", "1", 1000, 0.31, 0.27, 50000}},
                 {minibrot_1002}};
    for (const Case& c : cases) {
        if (tileview_only)
            break;
        max_iter = c.view.limit;
        deep_case_open(c.view);
        deep_reference_forget();
        double t = now();
        view_derive_steps();
        const double ref_ms = 1000 * (now() - t), steps_ms = 1000 * deep_steps.seconds;
        const long long ref_bytes = (long long)(deep_reference_length * int64_t(sizeof(DeepPoint)));
        std::printf("%s: reference orbit and series %.1f ms (%lld points, %lld KiB, %ld bits; the series "
                    "does the first %lld iterations); the steps %.1f ms, %lld KiB (%.2f times the "
                    "reference's time, target < 1; %.2f times its memory, target <= 2)\n",
                    c.view.what, ref_ms - steps_ms, (long long)deep_reference_length,
                    ref_bytes >> 10, (long)deep_frame.prec, (long long)deep_series.skip, steps_ms,
                    (long long)(deep_steps_bytes() >> 10), steps_ms / (ref_ms - steps_ms),
                    double(deep_steps_bytes()) / double(ref_bytes));
        for (const Renderer r :
             {Renderer{"tileview", tile_render}, Renderer{"traceview", trace_render}}) {
            deep_steps_skipped = 0;
            tile_counters = {};
            double one = render_ms(r.render, 1);
            const double skipped = double(deep_steps_skipped) / (640 * 480);
            const uint64_t jumped = tile_counters.jumped;
            double all = render_ms(r.render, cpus);
            render_paths.deep_steps = false;
            double one_off = render_ms(r.render, 1), all_off = render_ms(r.render, cpus);
            // Short renders scatter with the machine's load: the best of five, taken in turns.
            for (int k = 0; k < 4 && one < 200; k++) {
                render_paths.deep_steps = true;
                one = std::min(one, render_ms(r.render, 1));
                all = std::min(all, render_ms(r.render, cpus));
                render_paths.deep_steps = false;
                one_off = std::min(one_off, render_ms(r.render, 1));
                all_off = std::min(all_off, render_ms(r.render, cpus));
            }
            render_paths.deep_steps = true;
            std::printf("  %-9s one processor %8.1f ms, %d processors %7.1f ms; without the steps %8.1f "
                        "and %7.1f ms (%.1fx and %.1fx faster with them); %.0f iterations a pixel "
                        "crossed by steps\n",
                        r.name, one, cpus, all, one_off, all_off, one_off / one, all_off / all, skipped);
            if (r.render == tile_render)
                std::printf("            the lockstep crossed %llu iterations by steps, "
                            "summed over its tiles\n",
                            (unsigned long long)jumped);
            if (brute) {
                const double per_pixel = brute_seconds_per_pixel(640, 480);
                std::printf("            MPFR brute force, estimated %.0f s on one processor: %.0fx slower than "
                            "the one-processor render (target >= 1000)\n",
                            per_pixel * 640 * 480, per_pixel * 640 * 480 * 1000 / one);
            }
        }
        short_rates();
    }
    lanes_lines(cpus, tileview_only);
    // tileview on a seahorse valley view just past doubles, as a person
    // zooming past the switch sees it.
    {

        max_iter = 20000;
        deep_case_open({"seahorse", "-0.743643887037151", "0.131825904205330", 52, 0, 0, max_iter});
        deep_reference_forget();
        view_derive_steps();
        const double one = render_ms(tile_render, 1), all = render_ms(tile_render, cpus);
        std::printf("seahorse valley 2^-50 wide, -i 20000, tileview: one processor %.0f ms, %d processors "
                    "%.0f ms: %.1fx (target >= 9x)\n",
                    one, cpus, all, one / all);
        // The 80-bit kernel's finishing in batches against its scan in order.
        render_paths.wide_lanes = false;
        render_paths.deep_finishing = DeepFinishing::in_order;
        const double in_order = render_ms(tile_render, 1), in_order_all = render_ms(tile_render, cpus);
        render_paths.deep_finishing = DeepFinishing::batched;
        const double batched = render_ms(tile_render, 1), batched_all = render_ms(tile_render, cpus);
        render_paths.deep_finishing = DeepFinishing::best;
        render_paths.wide_lanes = true;
        std::printf("  on the 80-bit kernel, the finishing in batches to its two lanes: one processor %.0f ms, %d "
                    "processors %.0f ms (%.2fx and %.2fx faster than in scan order)\n",
                    batched, cpus, batched_all, in_order / batched, in_order_all / batched_all);
        deep_reference_forget();
    }
    // A window 2^-60 wide inside the main cardioid at -0.1, and one 2e-4
    // wide on doubles, with -i 100000000: the reference settles at once and
    // the pixels stop on its period.
    if (!tileview_only) {
        max_iter = 100000000;
        for (const Renderer r :
             {Renderer{"tileview", tile_render}, Renderer{"traceview", trace_render}}) {
            view_deep = false;
            view = {-0.1001, -0.0999, -0.000075, 0.000075};
            const double shallow = render_ms(r.render, cpus);
            deep_case_open({"-0.1", "-0.1", "0", 62, 0, 0, max_iter});
            deep_reference_forget();
            const double deep = render_ms(r.render, cpus);
            std::printf("inside at -0.1, -i 100000000, %s on %d processors: 2e-4 wide on doubles %.0f ms, "
                        "2^-60 wide deep %.0f ms (%.2f times, target <= 3)\n",
                        r.name, cpus, shallow, deep, deep / shallow);
        }
        view_deep = false;
    }
    // Inside a period-3 minibrot, the reference on its nucleus: every pixel
    // runs to the limit unless it stops on a repeat whole periods on.
    if (!tileview_only) {
        max_iter = 5000;
        deep_case_open({"inside", "-1.754877666246692760049508896358528692", "0", 96, 0, 0, max_iter});
        deep_reference_forget();
        view_derive_steps();
        for (const bool jump : {true, false}) {
            render_paths.period_stop = jump;
            const double tile = render_ms(tile_render, cpus), trace = render_ms(trace_render, cpus);
            std::printf("inside a period-3 minibrot at 2^96, -i 5000, %s: tileview %.0f ms, traceview %.0f ms "
                        "on %d processors\n",
                        jump ? "stopping on the period" : "iterating to the limit", tile, trace, cpus);
        }
        render_paths.period_stop = true;
        deep_reference_forget();
    }
    // tileview zooming in at the centre of its default view, -i 10000: the
    // last zoom on doubles against the first past the switch.
    {
        max_iter = 10000;
        view = fixture_view_of(tileview_program.default_bounds);
        view_deep = false;
        ViewState last = view_state;
        while (!view_deep) {
            last = view_state;
            view_derive_steps();
            zoom_in(320, 240);
        }
        const ViewState first_deep = view_state;
        double times[2][2];
        for (int k = 0; k < 2; k++) {
            view_state = k ? first_deep : last;
            times[k][0] = times[k][1] = 1e30;
            // The best of three, taken in turns: the machine is shared.
            for (int round = 0; round < 3; round++) {
                deep_reference_forget();
                times[k][0] = std::min(times[k][0], render_ms(tile_render, 1));
                deep_reference_forget();
                times[k][1] = std::min(times[k][1], render_ms(tile_render, cpus));
            }
        }
        std::printf("tileview zooming into its default view, -i 10000: the last zoom on doubles %.0f ms on one "
                    "processor, %.0f ms on %d; the first deep zoom %.0f ms and %.0f ms (%.2f and %.2f times; "
                    "target <= 1.5)\n",
                    times[0][0], times[0][1], cpus, times[1][0], times[1][1],
                    times[1][0] / times[0][0], times[1][1] / times[0][1]);
        view_deep = false;
        deep_reference_forget();
    }
    // tileview's default view (counts near 6000) drawn both ways: today's
    // doubles, and as a deep view of the same exact window.
    {
        max_iter = 10000;
        const View v = fixture_view_of(tileview_program.default_bounds);
        const double b[4] = {v.minr, v.maxr, v.neg_maxi, v.neg_mini};
        view_deep = false;
        view = v;
        for (const Renderer r :
             {Renderer{"tileview", tile_render}, Renderer{"traceview", trace_render}}) {
            if (tileview_only && r.render != tile_render)
                continue;
            view_deep = false;
            const double shallow1 = render_ms(r.render, 1), shallow = render_ms(r.render, cpus);
            DeepView d;
            Mp* const bounds[4] = {&d.minr, &d.maxr, &d.neg_maxi, &d.neg_mini};
            for (int k = 0; k < 4; k++)
                *bounds[k] = Mp(b[k], 128);
            deep_view = d;
            view_deep = true;
            deep_reference_forget();
            const double deep1 = render_ms(r.render, 1), deep = render_ms(r.render, cpus);
            std::printf("tileview's default view, -i 10000, %s: doubles %.0f ms on one processor, %.0f ms on %d; "
                        "deep %.0f ms and %.0f ms (%.2f and %.2f times; target <= 3 for tileview)\n",
                        r.name, shallow1, shallow, cpus, deep1, deep, deep1 / shallow1, deep / shallow);
        }
        view_deep = false;
    }
    if (!tileview_only) {
        long_session(cpus);
        explore_start();
        dive_against_click(cpus);
        kernel_rates();
        far_views(cpus);
        rescaled_views(cpus);
    }
    view_deep = false;
    return 0;
}
