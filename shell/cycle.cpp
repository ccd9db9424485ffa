// The render cycle and its time read-out.
#include "shell/cycle.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "deep/reference.h"
#include "display/screen.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "shell/autolimit.h"
#include "shell/font.h"
#include "shell/input.h"
#include "shell/kept.h"
#include "shell/state.h"
#include "shell/where.h"
#include "view/deep_view.h"

double elapsed_secs = 0;

double cycle_elapsed_secs(uint32_t start, uint32_t end)
{
    // The clock runs at 91 units a second; unsigned difference survives a wrap.
    return std::fmod(double(end - start) * (1.0 / 91), 60.0);
}

void cycle_format_readout(double secs, char* text, size_t size)
{
    std::snprintf(text, size, "%.2g secs", secs);
}

namespace {

// As the video memory's failure ends a run: one line, status 4, and the
// platform closes the session's recording.
[[noreturn]] void out_of_memory_for_the_reference()
{
    std::fprintf(stderr, "Out of memory for the reference orbit (%lld MiB).\n",
                 (long long)((deep_reference_bytes_wanted() + (1 << 20) - 1) >> 20));
    dos_exit(4);
}

uint32_t orbit_end; // when the last render's reference orbit and steps were done

// One turn's renders of the window, again while the automatic limit asks:
// false when a person stopped it, which leaves the limit, the rule and the
// hint as they were before it. The first picture is never stopped: there
// is none to go back to.
bool render_turn(void (*render)(), void (*prepare)(), uint32_t* start, uint32_t* end)
{
    const uint8_t hint = inside_hint;
    autolimit_turn_begin();
    vpc_render_watch(kept_held());
    bool stopped = false;
    do {
        screen_clear();
        shade_clear_escapes();
        // The title needs the window's steps; the reference orbit and the
        // series are the render's, inside its measured time.
        view_derive_window();
        where_show();
        *start = bios_clock();
        if (!view_derive_steps())
            out_of_memory_for_the_reference();
        if (prepare)
            prepare();
        orbit_end = bios_clock();
        render();
        *end = bios_clock();
        stopped = vpc_render_stop();
    } while (!stopped && autolimit_render_again());
    vpc_render_watch(false);
    if (!stopped)
        return true;
    inside_hint = hint;
    autolimit_turn_stopped();
    vpc_render_stopped();
    return false;
}

} // namespace

void render_cycle(void (*render)(), void (*prepare)())
{
    // The automatic limit reads the counts' plane; its room is taken once.
    shade_keep_escapes(true);
    bool stopped = false;
    for (;;) {
        uint32_t start, end;
        view_derive_window();
        autolimit_follow(where_depth());
        // Back from a stopped render to the picture before: as it was kept.
        if (stopped && kept_matches()) {
            kept_show();
            where_show();
            start = end = bios_clock();
            stopped = false;
            input_interact();
            continue;
        }
        stopped = !render_turn(render, prepare, &start, &end);
        if (stopped) {
            input_interact();
            continue;
        }
        autolimit_settled(where_depth());
        elapsed_secs = cycle_elapsed_secs(start, end);
        if (verbose) {
            char text[64];
            cycle_format_readout(elapsed_secs, text, sizeof text);
            // Past the 80-bit range the reference orbit's share is told too:
            // at the window's bits it can be most of a render.
            if (view_deep && deep_frame.unit_exponent) {
                const size_t used = std::strlen(text);
                std::snprintf(text + used, sizeof text - used, ", orbit %.2g",
                              cycle_elapsed_secs(start, orbit_end));
            }
            font_draw_text(text, 2, 1, 15);
        }
        kept_take();
        input_interact();
    }
}
