// The explorer's actions on the View, its history and the iteration limit.
#include "shell/explore.h"

#include <climits>

#include "display/screen.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "shell/history.h"
#include "shell/state.h"
#include "shell/zoom.h"
#include "view/deep_view.h"

namespace {
// Kept from turn to turn, so that their numbers reuse their room and a turn
// allocates nothing.
ViewState moved_to, shown;
const char* refusal = nullptr;
} // namespace

void explore_start()
{
    refusal = nullptr;
    history_start(view_state_save());
}

const char* explore_refusal() { return refusal; }

const char* explore_zoom_in(int x, int y)
{
    refusal = zoom_in(x, y);
    return refusal;
}

namespace {
// The window shown becomes the history's next step.
void step_shown()
{
    view_state_save_into(&shown);
    history_go(shown);
}

// A window gone back to was not refused.
void go_back_to(const ViewState& state)
{
    view_state_restore(state);
    refusal = nullptr;
}
} // namespace

void explore_click(MouseClick click, int x, int y)
{
    if (click == MouseClick::none)
        return;
    refusal = nullptr;
    if (click == MouseClick::left)
        explore_zoom_in(x, y);
    else
        zoom_out(x, y);
    // A refused zoom left the window as it was: nothing new to go back from.
    if (!refusal)
        step_shown();
}

namespace {
// An arrow: the window a quarter of the screen on, one step in the history.
// Its steps are the window's own, also where no render derived them
// (viewof's replay of keys).
bool moved(int dx, int dy)
{
    refusal = nullptr;
    view_derive_window();
    pan(dx, dy);
    step_shown();
    return true;
}
} // namespace

bool explore_key(uint16_t key)
{
    switch (key) {
    case bios_key_backspace:
        if (history_back(&moved_to))
            go_back_to(moved_to);
        return true;
    case bios_key_shift_backspace:
        if (history_forward(&moved_to))
            go_back_to(moved_to);
        return true;
    case bios_key_home:
        // A step like any other, so that Backspace returns from it.
        go_back_to(history_home());
        history_go(history_home());
        return true;
    case bios_key_plus: max_iter = explore_more_iterations(max_iter); return true;
    case bios_key_minus: max_iter = explore_fewer_iterations(max_iter); return true;
    case bios_key_left: return moved(-screen.width / 4, 0);
    case bios_key_right: return moved(screen.width / 4, 0);
    case bios_key_up: return moved(0, -screen.height / 4);
    case bios_key_down: return moved(0, screen.height / 4);
    case bios_key_density: shade.density = explore_next_density(shade.density); return true;
    case bios_key_offset: shade.offset = explore_next_offset(shade.offset); return true;
    default: return false;
    }
}

int explore_more_iterations(int limit)
{
    if (limit < explore_min_limit / 2)
        return explore_min_limit;
    return limit > INT_MAX / 2 ? INT_MAX : limit * 2;
}

int explore_fewer_iterations(int limit)
{
    if (limit < explore_min_limit)
        return limit;
    return limit / 2 < explore_min_limit ? explore_min_limit : limit / 2;
}

int explore_next_density(int density)
{
    return density >= 0 && density < shade_max_density ? density + 1 : 0;
}

int explore_next_offset(int offset)
{
    return offset >= 0 && offset < shade_entries ? (offset + explore_offset_step) % shade_entries : 0;
}
