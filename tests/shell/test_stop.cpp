// A render stopped part way, on one processor and on several, on doubles
// and deep: the flag
// raised from another thread, as the window's raises it, ends the render
// early, and the next render, unstopped, is a fresh render's byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "platform/vpc.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tile/tile.h"
#include "trace/trace.h"
#include "view/deep_view.h"

namespace {

double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

TEST(Stop, ARenderStoppedPartWayLeavesTheNextOneAsFresh)
{
    vpc_machine_reset(VpcConfig{});
    PlainScreen s;
    plain_screen_open(s, 480, 360);
    tolerance = 0.1;
    tile_setup();
    trace_setup();
    const struct {
        const char* name;
        void (*render)();
    } renderers[] = {{"tileview", tile_render}, {"traceview", trace_render}};
    for (bool deep : {false, true})
        for (const auto& r : renderers)
            for (int cpus : {1, 4}) {
                // A valley on doubles, and the minibrot's boundary at 2^2500 (with a
                // lower limit than its own, for a quicker test).
                view_deep = false;
                fixture_set_view(-0.7460, -0.7440, 0.1120, 0.1135);
                max_iter = 200000;
                if (deep) {
                    deep_case_open(minibrot_1002);
                    max_iter = 8000;
                }
                vpc_set_cpu_count(cpus);
                auto draw = [&] {
                    std::fill(s.pixels.begin(), s.pixels.end(), 0);
                    inside_hint = 0;
                    view_derive_steps();
                    const double t = now_ms();
                    r.render();
                    return now_ms() - t;
                };
                const double whole = draw();
                const std::vector<uint8_t> fresh = s.pixels;
                vpc_render_watch(true);
                std::thread person([whole] {
                    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(whole / 4));
                    vpc_render_watch_key(bios_key_backspace);
                });
                const double stopped = draw();
                person.join();
                EXPECT_TRUE(vpc_render_stop()) << r.name;
                vpc_render_watch(false);
                EXPECT_FALSE(vpc_render_stop());
                draw();
                EXPECT_EQ(s.pixels, fresh)
                    << r.name << (deep ? " deep" : "") << " on " << cpus << ": after a stop";
                std::printf("%s %s on %d processors: the whole render %.0f ms, stopped a quarter in %.0f ms\n",
                            r.name, deep ? "deep" : "on doubles", cpus, whole, stopped);
            }
    vpc_set_cpu_count(0);
    view_deep = false;
}

} // namespace
