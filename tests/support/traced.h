#pragma once
// traceview's picture as counts, for the tests that compare it with another.
#include <vector>

#include "kernel/kernel.h"
#include "tests/support/fixture.h"
#include "trace/trace.h"
#include "trace/trace_state.h"

// Every pixel's count, row by row, of the current window traced on `frame`
// opened fresh at width x height, entered with the hint at 0.
inline std::vector<int> traced(PlainScreen& frame, int width, int height)
{
    plain_screen_open(frame, width, height);
    trace_setup();
    inside_hint = 0;
    view_derive_steps();
    trace_render();
    std::vector<int> counts;
    for (int y = 0; y < height; y++)
        counts.insert(counts.end(), count_buffer.rows[y], count_buffer.rows[y] + width);
    trace_release();
    return counts;
}
