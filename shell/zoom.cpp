// The zoom by two on the current window: on doubles while they hold it, on
// the exact bounds past them (both are view/'s).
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
