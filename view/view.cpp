// The steps' storage and the derivation of a render's frame.
#include "view/view.h"

#include "display/screen.h"
#include "kernel/kernel.h"
#include "view/deep_view.h"

double step_r = 0;
double step_i = 0;

void view_set_bounds(double minr, double maxr, double mini, double maxi)
{
    view.minr = minr;
    view.maxr = maxr;
    view.neg_maxi = -maxi;
    view.neg_mini = -mini;
}

void view_derive_window()
{
    step_r = (view.maxr - view.minr) / screen.width;
    step_i = (view.neg_mini - view.neg_maxi) / screen.height;
    min_step = float(step_i < step_r ? step_i : step_r);
    // The deep view's own steps and frame; the doubles above stay its
    // nearest, for whatever reads them.
    if (view_deep)
        deep_view_derive_frame(screen.width, screen.height);
}

bool view_derive_steps()
{
    view_derive_window();
    return !view_deep || deep_view_derive_reference();
}
