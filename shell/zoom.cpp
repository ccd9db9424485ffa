// The zoom by two and the move sideways on the current window: on doubles
// while they hold it, on the exact bounds past them (both are view/'s).
#include "shell/zoom.h"

#include "view/deep_view.h"
#include "view/view.h"

const char* zoom_in(int x, int y)
{
    if (view_deep)
        return deep_zoom_in(x, y);
    const View before = view;
    if (view_zoom_in(x, y))
        return nullptr;
    // The first zoom that leaves doubles behind is done again exactly.
    return deep_zoom_in_from(before, x, y);
}

void zoom_out(int x, int y)
{
    if (view_deep)
        deep_zoom_out(x, y);
    else
        view_zoom_out(x, y);
}

void pan(int dx, int dy)
{
    if (view_deep) {
        deep_pan(dx, dy);
        return;
    }
    const View before = view;
    // Far from the origin the doubles may no longer hold the window.
    if (!view_pan(dx, dy))
        deep_pan_from(before, dx, dy);
}
