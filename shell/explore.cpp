// The explorer's actions on the View, its history and the iteration limit.
#include "shell/explore.h"

#include <climits>

#include "kernel/kernel.h"
#include "shell/history.h"
#include "shell/state.h"
#include "shell/zoom.h"

void explore_start() { history_start(view); }

void explore_click(MouseClick click, int x, int y)
{
    if (click == MouseClick::none)
        return;
    if (click == MouseClick::left)
        zoom_in(x, y);
    else
        zoom_out(x, y);
    history_go(view);
}

bool explore_key(uint16_t key)
{
    switch (key) {
    case bios_key_backspace:
        history_back(&view);
        return true;
    case bios_key_shift_backspace:
        history_forward(&view);
        return true;
    case bios_key_home:
        // A step like any other, so that Backspace returns from it.
        view = history_home();
        history_go(view);
        return true;
    case bios_key_plus:
        max_iter = explore_more_iterations(max_iter);
        return true;
    case bios_key_minus:
        max_iter = explore_fewer_iterations(max_iter);
        return true;
    default:
        return false;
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
