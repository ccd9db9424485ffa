// The render cycle and its time read-out.
#include "shell/cycle.h"

#include <cmath>
#include <cstdio>

#include "deep/reference.h"
#include "display/screen.h"
#include "platform/vpc.h"
#include "shell/autolimit.h"
#include "shell/font.h"
#include "shell/input.h"
#include "shell/state.h"
#include "shell/where.h"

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

} // namespace

void render_cycle(void (*render)())
{
    for (;;) {
        uint32_t start, end;
        do {
            screen_clear();
            // The title needs the window's steps; the reference orbit and the
            // series are the render's, inside its measured time.
            view_derive_window();
            where_show();
            start = bios_clock();
            if (!view_derive_steps())
                out_of_memory_for_the_reference();
            render();
            end = bios_clock();
        } while (autolimit_render_again());
        elapsed_secs = cycle_elapsed_secs(start, end);
        if (verbose) {
            char text[32];
            cycle_format_readout(elapsed_secs, text, sizeof text);
            font_draw_text(text, 2, 1, 15);
        }
        input_interact();
    }
}
