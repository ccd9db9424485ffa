// Deeper dives per click: Shift+click by 16 and the wheel about the pointer,
// through the shell's own zoom and into the history like a click.
#include "display/screen.h"
#include "shell/explore.h"
#include "shell/history.h"
#include "shell/state.h"
#include "shell/zoom.h"
#include "view/deep_view.h"

namespace {

// Kept from turn to turn, so that their numbers reuse their room.
ViewState dived;

void step_taken()
{
    view_state_save_into(&dived);
    history_go(dived);
}

} // namespace

bool explore_key_presses(uint16_t key, int presses)
{
    bool known = false;
    for (int k = 0; k < presses; k++)
        known = explore_key(key);
    return known;
}

void explore_dive(int x, int y)
{
    bool moved = false;
    for (int k = 0; k < 4; k++) {
        // The later zooms are at the centre, where the clicked point now is,
        // with the steps of the window the zoom before made: its arithmetic
        // alone, since only the last window is drawn and only it needs an orbit.
        if (k > 0)
            view_derive_window();
        if (explore_zoom_in(k ? screen.width / 2 : x, k ? screen.height / 2 : y))
            break;
        moved = true;
    }
    if (moved)
        step_taken();
}

// The zoom about a pixel of the window: today's zoom at the pixel whose
// zoom keeps (x, y)'s point at (x, y). Zooming in, the point at pixel x
// lands at 2 (x - c) + w/2 for a centre pixel c, so c = (x + w/2) / 2,
// rounded down: x or x - 1. Zooming out it lands at x/2 + c - w/4, so
// c = w/4 + x/2: x or x - 1/2.
void explore_wheel(int way, int x, int y)
{
    const int w = screen.width, h = screen.height;
    const char* refused = nullptr;
    if (way < 0)
        refused = explore_zoom_in((x + w / 2) / 2, (y + h / 2) / 2);
    else
        zoom_out(w / 4 + x / 2, h / 4 + y / 2);
    if (!refused)
        step_taken();
}
