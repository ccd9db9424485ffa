// The zoom by two on doubles: in around a clicked pixel, out with the old
// picture halved around it; and the move sideways. The exact ones beside
// them are deep_view.cpp's.
#include "display/screen.h"
#include "view/deep_view.h"
#include "view/view.h"

bool view_zoom_in(int x, int y)
{
    const View before = view;
    int qw = screen.width / 4;
    int qh = screen.height / 4;
    double cr = view.minr + step_r * double(x);
    double ci = view.neg_maxi + step_i * double(y);
    view.minr = cr - step_r * double(qw);
    view.maxr = cr + step_r * double(qw);
    view.neg_maxi = ci - step_i * double(qh);
    view.neg_mini = ci + step_i * double(qh);
    if (view_held_by_doubles(view, screen.width, screen.height))
        return true;
    view = before;
    return false;
}

void view_zoom_out(int x, int y)
{
    int qw = screen.width / 4;
    int qh = screen.height / 4;
    view.minr = view.minr - 2 * (step_r * double(x - qw));
    view.maxr = view.minr + 2 * (step_r * double(screen.width));
    view.neg_maxi = view.neg_maxi - 2 * (step_i * double(y - qh));
    view.neg_mini = view.neg_maxi + 2 * (step_i * double(screen.height));
}

bool view_pan(int dx, int dy)
{
    const View before = view;
    view.minr = view.minr + step_r * double(dx);
    view.maxr = view.maxr + step_r * double(dx);
    view.neg_maxi = view.neg_maxi + step_i * double(dy);
    view.neg_mini = view.neg_mini + step_i * double(dy);
    if (view_held_by_doubles(view, screen.width, screen.height))
        return true;
    view = before;
    return false;
}
