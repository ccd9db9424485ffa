// tileview past the end of doubles: every row scanned as the finishing scan
// scans a tile's, four columns at a time with walks back where the count
// changes, each pixel iterated from c by the deep kernel in differences from
// the reference. The deep kernel's result does not depend on the hint (its
// early stop gives exactly the limit's count), so rows run on every
// processor with the serial render's pixels.
#include "deep/deep_kernel.h"
#include "display/screen.h"
#include "platform/vpc.h"
#include "shell/deep_view.h"
#include "tile/tile.h"

namespace {

void close_run(int row, int run_start, int last, int run)
{
    if (run_start < last)
        screen_fill_span(row, run_start, last, uint8_t(run));
    else
        screen_plot(run_start, row, uint8_t(run));
}

void deep_row(int row, void*)
{
    const DeepFrame& f = deep_frame;
    const long double y = f.neg_maxi + f.step_i_ld * row;
    auto count = [&](int column) { return deep_iterate_point(f.minr + f.step_r_ld * column, y); };
    const int width = screen.width;
    int run = count(0);
    int run_start = 0;
    for (int k = 4; k < width; k += 4) {
        const int ck = count(k);
        if (ck == run)
            continue;
        int i = k - 1;
        for (; i > k - 4; i--) {
            const int ci = count(i);
            if (ci == run)
                break;
            screen_plot(i, row, uint8_t(ci));
        }
        close_run(row, run_start, i, run);
        run_start = k;
        run = ck;
    }
    int i = width - 1;
    for (; run_start < i; i--) {
        const int ci = count(i);
        if (ci == run)
            break;
        screen_plot(i, row, uint8_t(ci));
    }
    close_run(row, run_start, i, run);
}

} // namespace

void tile_render_deep()
{
    // The banked frame's one bank register is the card's: it stays serial.
    if (screen.linear && vpc_cpu_count() > 1) {
        vpc_run_jobs(screen.height, deep_row, nullptr);
        return;
    }
    for (int row = 0; row < screen.height; row++)
        deep_row(row, nullptr);
}
