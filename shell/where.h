#pragma once
// Where the picture is, for the window's title: the zoom as a power of two
// from the program's default view, the centre with as many digits as the
// step needs, and the iteration limit.
#include <cstddef>

#include "shell/state.h"

// The program's name and its default window (minr, maxr, mini, maxi), from
// which depth is counted.
void where_start(const char* program, const double default_bounds[4]);
// N of the title's "zoom 2^N": log2 of the default width over the View's,
// to the nearest whole number (0 for a View without a width).
int where_zoom_depth(const View& v);
// The same for the window shown, on doubles or deep (after
// view_derive_window).
int where_depth();
// `value` with decimals down to the first that `step` changes, so that the
// last digit moves by about a pixel; past where_digits_kept characters the
// middle gives way to "...".
constexpr size_t where_digits_kept = 30;
void where_format_number(double value, double step, char* text, size_t size);
// "PROGRAM - zoom 2^N - centre R + Ii - limit L" for the View, its steps
// (step_r, step_i) and max_iter.
void where_format_title(char* text, size_t size);
// Gives the title to the window (INT 2Fh AX = 168Eh).
void where_show();
