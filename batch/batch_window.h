#pragma once
// The windows of a batch, exactly: a poster's screens and a movie's frames.
// Bounds are in the View's order (minr, maxr, neg_maxi, neg_mini) and exact
// binary numbers; a screen's bounds are the whole window's left (top) edge
// plus a whole number of its pixel steps, so every pixel of a screen lies
// where one render of the whole window would put it.
#include <string>

#include "view/deep_view.h"

// The window of a batch is the deep view's record, whatever its numbers'
// precisions; its pixel steps are the deep view's (deep_view_steps).

// The screen of `cols` x `rows` pixels whose top-left pixel is pixel
// (x, y) of the window at the steps given.
DeepView batch_screen(const DeepView& w, const Mp& step_r, const Mp& step_i, long x, long y,
                      int cols, int rows);

// log2 of (start's width / end's width) and of the heights; both must be
// above 0 for a zoom from start to end.
double batch_doublings(const DeepView& start, const DeepView& end, bool imaginary);

// Frame k of `frames` intervals from start (k = 0) to end (k = frames): on
// each axis the homothety that takes start to end, to the power k / frames,
// so the point that both windows share stays still on the screen.
DeepView batch_zoom_frame(const DeepView& start, const DeepView& end, long k, long frames);

// The window w at width x height with square pixels: the same centre, all
// of w inside, the axis whose pixels were finer extended. *widened is that
// axis's growth (1 where w's pixels are square already, to 1 part in 2^32,
// and w is given back as it is); *imaginary says which axis grew.
DeepView batch_square(const DeepView& w, int width, int height, double* widened, bool* imaginary);

// The four numbers minr maxr mini maxi as the viewers read them, for a
// screen of width x height: %.17g of the nearest doubles where those hold
// the window (the viewer then runs on doubles), else every decimal digit of
// the exact binary bounds, which any reading at enough bits gives back.
void batch_window_words(const DeepView& w, int width, int height, std::string words[4]);
// Whether the viewer opens w deep at width x height (its nearest doubles
// do not hold it).
bool batch_window_deep(const DeepView& w, int width, int height);
// The window that those words read back as: its nearest doubles where they
// hold it, else itself.
DeepView batch_window_as_written(const DeepView& w, int width, int height);
// Every decimal digit of an exact binary number.
std::string batch_exact_decimal(const Mp& a);
