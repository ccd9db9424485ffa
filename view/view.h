#pragma once
// The window of the complex plane on the screen and the steps derived from
// it at the start of every render: what the shell changes and the renderers
// read.

// The imaginary bounds are stored negated and exchanged: pixel (x, y) is
// minr + x*step_r, neg_maxi + y*step_i, which shows maxi at the top since
// conjugates escape alike.
struct View {
    double minr;
    double maxr;
    double neg_maxi;
    double neg_mini;
};

// The double bounds of the current window (view/deep_view.h's
// view_state.view), under the name the renderers read.
extern View& view;
extern double step_r;
extern double step_i;

// The View from the command line's order: minr, maxr, mini, maxi.
void view_set_bounds(double minr, double maxr, double mini, double maxi);
// step_r, step_i and the kernel's min_step for the current View and screen,
// and a deep view's frame: the window's arithmetic alone, which is all that a
// zoom reads (viewof's replay, the title).
void view_derive_window();
// The zoom by two on doubles about pixel (x, y), at the steps of the last
// derivation: in, or false with the View unchanged when doubles would not
// hold the new window (the exact zoom of view/deep_view.h takes over); out,
// the old window halved around the pixel.
bool view_zoom_in(int x, int y);
void view_zoom_out(int x, int y);
// The move by (dx, dy) pixels on doubles, or false with the View unchanged
// when doubles would not hold the moved window.
bool view_pan(int dx, int dy);
// The same and, for a deep view, its reference orbit and series: everything
// a render reads. False when the reference orbit's memory could not be had.
bool view_derive_steps();
