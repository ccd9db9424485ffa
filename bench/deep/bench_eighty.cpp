// Deep views that 80-bit numbers hold, timed alone so that the same source
// builds on an older tree too: bench/deep/against.sh runs it from this build
// and from the commit before the zoom past 2^-16000 in turns, to show that
// views within the 80-bit range lost nothing to it. One line a view and
// program: what|program|reference, series and steps ms|render ms on all
// processors|on one|the reference orbit alone ms.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "deep/reference.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tile/tile.h"
#include "trace/trace.h"
#include "view/deep_view.h"
#include "view/view.h"

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

PlainScreen frame;

double render_ms(void (*render)(), int cpus)
{
    vpc_set_cpu_count(cpus);
    std::fill(frame.pixels.begin(), frame.pixels.end(), 0);
    inside_hint = 0;
    const double t = now();
    view_derive_steps();
    // tileview's step after the derivation; the base has none (it allocated
    // the deep finishing's batches at start-up).
#ifdef BENCH_EIGHTY_TILE_PREPARE
    if (render == tile_render)
        tile_prepare();
#endif
    render();
    return 1000 * (now() - t);
}

} // namespace

int main()
{
    vpc_machine_reset(VpcConfig{});
    plain_screen_open(frame, 640, 480);
    tolerance = 0.1;
    tile_setup();
    trace_setup();
    vpc_set_cpu_count(0);
    const int cpus = vpc_cpu_count();
    const DeepCase cases[] = {
        {"near i at 2^100, -i 20000", "0", "1", 100, 0.31, 0.27, 20000},
        {"near i at 2^1000, -i 50000", "0", "1", 1000, 0.31, 0.27, 50000},
        minibrot_1002,
        {"seahorse valley at 2^52, -i 20000", "-0.743643887037151", "0.131825904205330", 52, 0, 0, 20000},
    };
    struct Renderer {
        const char* name;
        void (*render)();
    };
    for (const DeepCase& c : cases)
        for (const Renderer r :
             {Renderer{"tileview", tile_render}, Renderer{"traceview", trace_render}}) {
            max_iter = c.limit;
            deep_case_open(c);
            // The orbit alone, then what is derived from it.
            deep_reference_forget();
            view_derive_window();
            double t = now();
            deep_reference_compute(deep_frame.centre_r, deep_frame.centre_i, deep_frame.prec);
            const double orbit = 1000 * (now() - t);
            t = now();
            view_derive_steps();
            const double ref = orbit + 1000 * (now() - t);
            // The best of three, in turns: the machine is shared.
            double all = 1e30, one = 1e30;
            for (int k = 0; k < 3; k++) {
                all = std::min(all, render_ms(r.render, cpus));
                one = std::min(one, render_ms(r.render, 1));
            }
            std::printf("%s|%s|%.2f|%.2f|%.2f|%.2f\n", c.what, r.name, ref, all, one, orbit);
            std::fflush(stdout);
        }
    return 0;
}
