// traceview's render driver: reset the count buffer, cut the picture at the
// real axis when it runs inside the View, and start a trace at every pixel
// that the scan finds unset.
#include "trace/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/screen.h"
#include "platform/vpc.h"
#include "trace/ahead.h"
#include "trace/trace_state.h"
#include "trace/wide_cells.h"
#include "view/deep_view.h"
#include "view/view.h"

CountBuffer count_buffer;
int32_t band_top = 0;
int32_t band_bottom = 0;
int32_t axis_row = 0;

namespace {

// Reports from text mode and ends with the status of every allocation
// failure; what was allocated is given back first, so that a caller that
// returns through an exit hook holds nothing.
[[noreturn]] void fail_setup()
{
    trace_release();
    screen_close();
    std::fprintf(stderr, "Out of memory for the count buffer.\n");
    dos_exit(4);
}

template <bool served>
inline void start_trace(int32_t x, int32_t y, double cr, double ci, double, double)
{
    if (served)
        trace_region_served(x, y, cr, ci);
    else
        trace_region(x, y, cr, ci);
}

template <bool served>
inline void start_trace(int32_t x, int32_t y, long double dr, long double di, long double sr,
                        long double si)
{
    if (served)
        trace_region_served(x, y, dr, di, sr, si);
    else
        trace_region_deep(x, y, dr, di, sr, si);
}

// Rows y0 to y1 - 1 of the current band. ci comes in as row y0's and goes
// out as row y1's, so that it carries from one band into the next. Doubles
// are points; in the deep view, 80-bit differences from its reference.
template <bool served, class Real>
void scan_rows(int32_t y0, int32_t y1, Real& ci, Real minr, Real step_r, Real step_i)
{
    const int32_t width = count_buffer.width;
    // A render stopped leaves the rows after as they are.
    for (int32_t y = y0; y < y1 && !vpc_render_stop(); y++) {
        const int32_t* row = count_buffer.rows[y];
        // cr is column xc's, summed only as far as the row's starts need it:
        // the chain of additions, not the test of the cells, bounds the scan.
        Real cr = minr;
        int32_t xc = 0;
        for (int32_t x = 0; x < width; x++) {
            // Passes four set cells at a time: none of them has its sign bit.
            while (x + 4 <= width && (row[x] | row[x + 1] | row[x + 2] | row[x + 3]) >= 0)
                x += 4;
            if (x == width)
                break;
            if (row[x] < 0) {
                // A region stopped part way leaves its cells unset: no new walk.
                if (vpc_render_stop())
                    return;
                for (; xc < x; xc++)
                    cr = cr + step_r;
                start_trace<served>(x, y, cr, ci, step_r, step_i);
            }
        }
        ci = ci + step_i;
    }
}

} // namespace

void trace_setup()
{
    count_buffer.width = screen.width;
    count_buffer.height = screen.height;
    // Zeroed, so that a failure part way knows which rows to give back.
    count_buffer.rows = static_cast<int32_t**>(std::calloc(size_t(screen.height), sizeof(int32_t*)));
    if (!count_buffer.rows)
        fail_setup();
    for (int32_t y = 0; y < count_buffer.height; y++) {
        count_buffer.rows[y] =
            static_cast<int32_t*>(std::malloc(size_t(count_buffer.width) * sizeof(int32_t)));
        if (!count_buffer.rows[y])
            fail_setup();
    }
    band_bottom = count_buffer.height;
    // Without room to compute ahead, every render is one processor's.
    trace_ahead_setup();
    // Without room for the lanes' cells, deep renders take the 80-bit kernel.
    trace_wide_setup();
}

void trace_release()
{
    trace_wide_release();
    trace_ahead_release();
    if (count_buffer.rows)
        for (int32_t y = 0; y < count_buffer.height; y++)
            std::free(count_buffer.rows[y]);
    std::free(count_buffer.rows);
    count_buffer = CountBuffer{};
}

namespace {

// The scan of both bands, cut at `row` when the real axis runs inside the View.
template <bool served, class Real>
void scan_bands(bool cut, double row, Real ci, Real minr, Real sr, Real si)
{
    const int32_t height = count_buffer.height;
    band_top = 0;
    if (!cut) {
        scan_rows<served>(0, height, ci, minr, sr, si);
        return;
    }
    axis_row = row < double(height) ? int32_t(row) : height;
    band_bottom = axis_row;
    scan_rows<served>(0, axis_row, ci, minr, sr, si);
    band_top = axis_row;
    band_bottom = height;
    scan_rows<served>(axis_row, height, ci, minr, sr, si);
}

// On more than one processor, the pieces first; the walk then takes their counts.
template <class Real>
void scan(bool cut, double row, Real ci, Real minr, Real sr, Real si)
{
    if (!trace_ahead_wanted()) {
        scan_bands<false>(cut, row, ci, minr, sr, si);
        return;
    }
    const int32_t height = count_buffer.height;
    trace_ahead_compute(!cut ? 0 : row < double(height) ? int32_t(row) : height, ci, minr, sr, si);
    scan_bands<true>(cut, row, ci, minr, sr, si);
}

} // namespace

void trace_render()
{
    const int32_t height = count_buffer.height;
    for (int32_t y = 0; y < height; y++)
        std::memset(count_buffer.rows[y], 0xFF, size_t(count_buffer.width) * sizeof(int32_t));
    if (view_deep) {
        trace_wide_begin();
        const DeepFrame& f = deep_frame;
        const bool cut =
            mpfr_sgn(deep_view.neg_maxi.get()) < 0 && mpfr_sgn(deep_view.neg_mini.get()) > 0;
        double row = 0;
        if (cut) {
            Mp r(0.0, 64);
            mpfr_neg(r.get(), deep_view.neg_maxi.get(), MPFR_RNDN);
            mpfr_div(r.get(), r.get(), f.step_i.get(), MPFR_RNDN);
            row = mp_double(r) + 0.5;
        }
        scan(cut, row, f.neg_maxi, f.minr, f.step_r_ld, f.step_i_ld);
        return;
    }
    // The row nearest the axis, the lower one at a tie. A step too small to
    // divide by (bounds a few ulps apart) would give infinity, and infinite
    // bounds NaN: no row is nearer than the last.
    trace_wide.on = false;
    const bool cut = view.neg_maxi < 0 && view.neg_mini > 0;
    scan(cut, cut ? -view.neg_maxi / step_i + 0.5 : 0.0, view.neg_maxi, view.minr, step_r, step_i);
}
