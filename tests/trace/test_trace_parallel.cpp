// traceview on several processors against one: the walk takes counts
// computed ahead only where they are the counts it would compute, so every
// frame, every cell and the hint left behind are one processor's, on doubles
// and on the deep view's differences, in each mode, linear and banked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "deep/reference.h"
#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "shell/state.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tests/support/view_kept.h"
#include "trace/ahead.h"
#include "trace/trace.h"
#include "trace/trace_state.h"
#include "view/deep_view.h"

#if defined(__SANITIZE_THREAD__)
constexpr bool under_tsan = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool under_tsan = true;
#else
constexpr bool under_tsan = false;
#endif
#else
constexpr bool under_tsan = false;
#endif

namespace {

// The walk's own kernel calls on one processor, wrapped at link time: the
// point each cell was computed at.
struct WalkPoint {
    bool seen = false;
    double cr = 0, ci = 0;
};
std::vector<WalkPoint> walk_points;
bool watching = false;

} // namespace

extern "C" int __real__Z13iterate_pointdd(double cr, double ci);
extern "C" int __wrap__Z13iterate_pointdd(double cr, double ci)
{
    if (watching) {
        // The point's nearest pixel: the walk's sums stray from it by rounding only.
        const double fx = (cr - view.minr) / step_r, fy = (ci - view.neg_maxi) / step_i;
        const int x = int(fx + 0.5), y = int(fy + 0.5);
        if (x >= 0 && y >= 0 && x < screen.width && y < screen.height)
            walk_points[size_t(y) * size_t(screen.width) + size_t(x)] = {true, cr, ci};
    }
    return __real__Z13iterate_pointdd(cr, ci);
}

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Case {
    const char* what;
    double minr, maxr, mini, maxi; // doubles, unless `deep` names a deep view
    int limit;
    bool heavy; // seconds on one processor: the first mode, linear, only
    DeepCase deep;
};

const Case cases[] = {
    {"whole set", -2.5, 1.5, -1.5, 1.5, 152, false, {}},
    {"valley", -0.7485, -0.7385, 0.1055, 0.1130, 600, false, {}},
    {"mostly inside", -0.6, 0.2, -0.3, 0.3, 152, false, {}},
    {"axis half a pixel below the top", -2, 1, -2.2, 0.001, 152, false, {}},
    {"axis half a pixel above the bottom", -2, 1, -0.001, 2.2, 152, false, {}},
    {"reversed bounds", 1.5, -2.5, 1.5, -1.5, 152, false, {}},
    {"no width", -0.5, -0.5, -0.3, 0.2, 152, false, {}},
    {"a point", -0.5, -0.5, 0.2, 0.2, 152, false, {}},
    {"deep, near i at 2^100", 0, 0, 0, 0, 2000, false, {"", "0", "1", 100, 0.31, 0.27, 2000}},
    {"deep, near i at 2^1000", 0, 0, 0, 0, 2000, false, {"", "0", "1", 1000, 0.31, 0.27, 2000}},
    {"deep, inside a period-3 minibrot at 2^96",
     0,
     0,
     0,
     0,
     1000,
     false,
     {"", "-1.754877666246692760049508896358528692", "0", 96, 0, 0, 1000}},
    {"tileview's default view",
     -0.1049775673947832,
     -0.104977567381304,
     -0.9270413637859878,
     -0.9270413637758836,
     10000,
     true,
     {}},
    {"seahorse at 2^-40",
     -0.74364388703760575,
     -0.74364388703669625,
     0.13182590420498894,
     0.13182590420567106,
     20000,
     true,
     {}},
};

struct Picture {
    std::vector<uint8_t> frame;
    std::vector<int32_t> cells;
    uint8_t hint;
    bool operator==(const Picture&) const = default;
};

void open_mode(int mode, bool linear)
{
    trace_release();
    screen_release();
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w"); // the mode report
    fixture_open_vpc_screen(mode, linear);
    std::fclose(stdout);
    stdout = saved;
    trace_setup();
}

void set_case(const Case& c)
{
    max_iter = c.limit;
    if (c.deep.re) {
        deep_case_open(c.deep);
        deep_reference_forget();
    } else {
        view_deep = false;
        view_set_bounds(c.minr, c.maxr, c.mini, c.maxi);
    }
}

// One turn of the render cycle on `cpus` processors, entered with `hint`.
Picture render(int cpus, uint8_t hint)
{
    vpc_set_cpu_count(cpus);
    screen_clear();
    inside_hint = hint;
    view_derive_steps();
    trace_render();
    Picture p;
    const size_t pixels = size_t(screen.width) * size_t(screen.height);
    p.frame.assign(vpc_video_memory(), vpc_video_memory() + pixels);
    for (int32_t y = 0; y < count_buffer.height; y++)
        p.cells.insert(p.cells.end(), count_buffer.rows[y], count_buffer.rows[y] + count_buffer.width);
    p.hint = inside_hint;
    vpc_set_cpu_count(0);
    return p;
}

class TraceParallel : public testing::Test {
  protected:
    void TearDown() override
    {
        trace_release();
        screen_release();
        vpc_set_cpu_count(0);
    }
    ViewKept kept;
};

TEST_F(TraceParallel, FramesCellsAndHintAreOneProcessorsOnEveryView)
{
    for (const ScreenModeSize& size : screen_mode_sizes)
        for (bool linear : {true, false}) {
            // ThreadSanitizer needs one mode's hand-overs, not every mode's time.
            if (under_tsan && size.mode != screen_mode_sizes[0].mode)
                continue;
            open_mode(size.mode, linear);
            for (const Case& c : cases) {
                if (c.heavy && (under_tsan || size.mode != screen_mode_sizes[0].mode || !linear))
                    continue;
                SCOPED_TRACE(testing::Message() << c.what << ", mode " << std::hex << size.mode
                                                << (linear ? " linear" : " banked"));
                set_case(c);
                // Either hint on entry: the walk's first calls meet both.
                for (uint8_t hint : {uint8_t(0), uint8_t(1)}) {
                    const Picture one = render(1, hint);
                    for (int cpus : {2, 3, 15}) {
                        const Picture many = render(cpus, hint);
                        EXPECT_TRUE(many.frame == one.frame) << cpus << " processors: frames differ";
                        EXPECT_TRUE(many.cells == one.cells) << cpus << " processors: counts differ";
                        EXPECT_EQ(many.hint, one.hint) << cpus << " processors";
                    }
                }
            }
        }
}

// On the whole set the walk's point differs from the scan's in some cells,
// in either coordinate: there it computes the count itself, wherever a count
// was computed ahead, and it takes one only at its own point to the last bit.
TEST_F(TraceParallel, CountsAtAnotherPointAreRefused)
{
    open_mode(screen_mode_sizes[0].mode, true);
    set_case(cases[0]);
    walk_points.assign(size_t(screen.width) * size_t(screen.height), WalkPoint{});
    watching = true;
    const Picture one = render(1, 0);
    watching = false;
    const Picture many = render(15, 0);
    EXPECT_TRUE(many == one);
    int other_r = 0, other_i = 0, taken = 0;
    for (int32_t y = 0; y < screen.height; y++)
        for (int32_t x = 0; x < screen.width; x++) {
            const WalkPoint& p = walk_points[size_t(y) * size_t(screen.width) + size_t(x)];
            if (trace_ahead.counts[y][x] == ahead_taken) {
                taken++;
                ASSERT_TRUE(p.seen) << x << "," << y << ": taken where one processor computes nothing";
                ASSERT_TRUE(same(p.cr, trace_ahead.scan_r[x]) && same(p.ci, trace_ahead.scan_i[y]))
                    << x << "," << y << ": taken at another point";
            } else if (p.seen && trace_ahead.counts[y][x] != ahead_none) {
                other_r += !same(p.cr, trace_ahead.scan_r[x]);
                other_i += !same(p.ci, trace_ahead.scan_i[y]);
            }
        }
    EXPECT_GT(other_r, 0);
    EXPECT_GT(other_i, 0);
    EXPECT_EQ(uint64_t(taken), trace_ahead.served);
    EXPECT_GT(trace_ahead.served, 10 * trace_ahead.refused);
}

// One processor is today's render: nothing is computed ahead.
TEST_F(TraceParallel, OneProcessorComputesNothingAhead)
{
    open_mode(screen_mode_sizes[0].mode, true);
    set_case(cases[1]);
    render(15, 0);
    ASSERT_GT(trace_ahead.served, 0u);
    trace_ahead.served = trace_ahead.refused = trace_ahead.missing = 0;
    trace_ahead.piece_count = 0;
    render(1, 0);
    EXPECT_EQ(trace_ahead.served + trace_ahead.refused + trace_ahead.missing, 0u);
    EXPECT_EQ(trace_ahead.piece_count, 0);
}

} // namespace
