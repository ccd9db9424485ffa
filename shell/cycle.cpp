// The render cycle and its time read-out.
#include "shell/cycle.h"

#include <cmath>
#include <cstdio>

#include "display/shade.h"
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

void render_cycle(void (*render)())
{
    // The automatic limit reads the counts' plane; its room is taken once.
    shade_keep_escapes(true);
    for (;;) {
        uint32_t start, end;
        do {
            screen_clear();
            shade_clear_escapes();
            // The title needs the window's steps; the reference orbit and the
            // series are the render's, inside its measured time.
            view_derive_window();
            where_show();
            start = bios_clock();
            view_derive_steps();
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
