// The history of Views: a ring of fixed size with a current entry.
#include "shell/history.h"

namespace {

struct History {
    ViewState entry[history_capacity];
    ViewState home;
    int oldest = 0;  // index in the ring of the oldest entry kept
    int count = 0;   // entries kept, the forward ones included
    int current = 0; // 0 .. count - 1, counted from the oldest
};

History history;

ViewState& at(int k) { return history.entry[(history.oldest + k) % history_capacity]; }

} // namespace

void history_start(const ViewState& home)
{
    history.home = home;
    history.oldest = 0;
    history.count = 1;
    history.current = 0;
    at(0) = home;
}

void history_go(const ViewState& next)
{
    history.count = history.current + 1;
    if (history.count == history_capacity) {
        history.oldest = (history.oldest + 1) % history_capacity;
        history.count--;
        history.current--;
    }
    at(history.count++) = next;
    history.current++;
}

bool history_back(ViewState* to)
{
    if (history.current == 0)
        return false;
    *to = at(--history.current);
    return true;
}

bool history_forward(ViewState* to)
{
    if (history.current + 1 >= history.count)
        return false;
    *to = at(++history.current);
    return true;
}

const ViewState& history_home() { return history.home; }
