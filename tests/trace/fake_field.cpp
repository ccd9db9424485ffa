/*
 * Puts a table of known counts where the walk expects the kernel, and records kernel calls and
 * screen writes in one ordered log. field_open must come first: it resets the screen, count
 * buffer, View and log together. The walk then fills the log through iterate_point and
 * screen_write_probe, and computed_cells and fill_spans sort it out afterwards.
 */
#include "tests/trace/fake_field.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/screen.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "shell/state.h"
#include "tests/support/fixture.h"
#include "trace/trace.h"
#include "trace/trace_state.h"

const Field* fake_field = nullptr;
std::vector<Event> events;
int fake_stray_calls = 0;

// The stand-in kernel ignores the cycle test's distance that each render sets.
float min_step = 0;
// What the deep kernel, linked beside the stand-in, reads; it is never called here.
int max_iter = 0;
thread_local constinit uint8_t inside_hint = 0;

namespace {
PlainScreen frame;
}

Field field_parse(const std::vector<std::string>& rows)
{
    Field f;
    f.height = int(rows.size());
    // The first row sets the width, so rows must not be empty and all need equal length, or at()
    // reads the wrong cell.
    f.width = int(rows[0].size());
    for (const std::string& row : rows)
        for (char c : row)
            f.counts.push_back(c >= 'A' && c <= 'J' ? 256 + (c - 'A') : c - '0');
    return f;
}

int iterate_point(double cr, double ci)
{
    // Rounding absorbs drift in the caller's sums: at unit steps 2.9999 is pixel 3, where
    // truncation would give 2.
    long x = std::lround((cr - view.minr) / step_r);
    long y = std::lround((ci - view.neg_maxi) / step_i);
    if (!fake_field || x < 0 || y < 0 || x >= fake_field->width || y >= fake_field->height) {
        fake_stray_calls++;
        return 0;
    }
    events.push_back({Event::kernel, int(x), int(y), 1, cr, ci});
    return fake_field->at(int(x), int(y));
}

void screen_write_probe(int offset, int count)
{
    events.push_back({Event::write, offset % screen.width, offset / screen.width, count});
}

void field_close()
{
    trace_release();
    vpc_set_cpu_count(0);
}

void field_open(const Field& field)
{
    field_close();
    // The fake kernel stands for iterate_point alone: the walk's rules on one
    // processor, where it makes every call itself.
    vpc_set_cpu_count(1);
    // Only the address is kept, so the field must outlive the test's calls.
    fake_field = &field;
    plain_screen_open(frame, field.width, field.height, 0xEE);
    trace_setup();
    field_unset_all();
    view = View{0, double(field.width), 0, double(field.height)};
    step_r = 1;
    step_i = 1;
    band_top = 0;
    band_bottom = field.height;
    events.clear();
    fake_stray_calls = 0;
}

void field_unset_all()
{
    // Bytes of 0xFF make each 32-bit cell -1, which no parsed digit or letter yields.
    for (int y = 0; y < count_buffer.height; y++)
        std::memset(count_buffer.rows[y], 0xFF, size_t(count_buffer.width) * 4);
}

uint8_t pixel(int x, int y) { return frame.at(x, y); }
int32_t& cell(int x, int y) { return count_buffer.rows[y][x]; }

std::vector<std::pair<int, int>> computed_cells()
{
    std::vector<std::pair<int, int>> out;
    for (const Event& e : events)
        if (e.kind == Event::kernel)
            out.push_back({e.x, e.y});
    return out;
}

std::vector<Span> fill_spans()
{
    std::vector<Span> out;
    for (size_t i = 0; i < events.size(); i++) {
        const Event& e = events[i];
        if (e.kind != Event::write)
            continue;
        // After a kernel event at (3,2), a one-pixel write there is its plot; a second such write,
        // or a longer run, counts as a fill.
        bool plot = e.n == 1 && i > 0 && events[i - 1].kind == Event::kernel &&
                    events[i - 1].x == e.x && events[i - 1].y == e.y;
        if (!plot)
            out.push_back({e.x, e.y, e.n});
    }
    return out;
}
