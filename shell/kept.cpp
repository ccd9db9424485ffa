// The picture before: its pixels in room taken with the program, and its View.
#include "shell/kept.h"

#include "display/shade.h"
#include "kernel/kernel.h"
#include "view/deep_view.h"

namespace {

// Room taken with the program, as the plane of escapes is.
struct Kept {
    uint8_t pixels[screen_most_pixels];
    bool held = false;
    ViewState state;
    int limit = 0;
    Shade look;
};
Kept kept;

bool fits() { return size_t(screen.width) * size_t(screen.height) <= sizeof kept.pixels; }

} // namespace

void kept_take()
{
    kept.held = fits();
    if (!kept.held)
        return;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++)
            kept.pixels[size_t(y) * size_t(screen.width) + size_t(x)] = screen_read(x, y);
    view_state_save_into(&kept.state);
    kept.limit = max_iter;
    kept.look = shade;
}

bool kept_held() { return kept.held; }

bool kept_matches()
{
    return kept.held && max_iter == kept.limit && shade.density == kept.look.density &&
           shade.offset == kept.look.offset && view_state_same(view_state, kept.state);
}

void kept_show()
{
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++)
            screen_plot(x, y, kept.pixels[size_t(y) * size_t(screen.width) + size_t(x)]);
}
