// The zoom by two: in around a clicked pixel, out with the old picture
// halved around it; and the move sideways.
#include "shell/zoom.h"

#include "display/screen.h"
#include "shell/state.h"
#include "view/deep_view.h"

const char* zoom_in(int x, int y)
{
    if (view_deep)
        return deep_zoom_in(x, y);
    const View before = view;
    int qw = screen.width / 4;
    int qh = screen.height / 4;
    double cr = view.minr + step_r * double(x);
    double ci = view.neg_maxi + step_i * double(y);
    view.minr = cr - step_r * double(qw);
    view.maxr = cr + step_r * double(qw);
    view.neg_maxi = ci - step_i * double(qh);
    view.neg_mini = ci + step_i * double(qh);
    // The first zoom that leaves doubles behind is done again exactly.
    if (!view_held_by_doubles(view, screen.width, screen.height)) {
        view = before;
        return deep_zoom_in_from(before, x, y);
    }
    return nullptr;
}

void zoom_out(int x, int y)
{
    if (view_deep) {
        deep_zoom_out(x, y);
        return;
    }
    int qw = screen.width / 4;
    int qh = screen.height / 4;
    // The old window, halved, lands centred on the clicked pixel.
    view.minr = view.minr - 2 * (step_r * double(x - qw));
    view.maxr = view.minr + 2 * (step_r * double(screen.width));
    view.neg_maxi = view.neg_maxi - 2 * (step_i * double(y - qh));
    view.neg_mini = view.neg_maxi + 2 * (step_i * double(screen.height));
}

void pan(int dx, int dy)
{
    if (view_deep) {
        deep_pan(dx, dy);
        return;
    }
    const View before = view;
    view.minr = view.minr + step_r * double(dx);
    view.maxr = view.maxr + step_r * double(dx);
    view.neg_maxi = view.neg_maxi + step_i * double(dy);
    view.neg_mini = view.neg_mini + step_i * double(dy);
    // Far from the origin the doubles may no longer hold the window.
    if (!view_held_by_doubles(view, screen.width, screen.height)) {
        view = before;
        deep_pan_from(before, dx, dy);
    }
}
