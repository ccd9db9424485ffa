#pragma once
// The window past the end of doubles. While a View is held by doubles (on
// both axes the pixel step is at least 8 ulp of the larger bound, so every
// pixel's coordinate lies within 1/16 of a step of its exact point) the
// program runs on `view` as ever. Beyond, the window is held exactly in
// binary (deep_view), zooms do today's arithmetic on it without rounding, and
// `view` keeps its nearest doubles.
#include <string>

#include "deep/mp.h"
#include "view/view.h"

// The View's four bounds in its order and form, all at one precision.
struct DeepView {
    Mp minr, maxr, neg_maxi, neg_mini;
};

// Which window is shown, as one value: its doubles and, when they do not
// hold it, its exact bounds. A history of views copies it whole.
struct ViewState {
    View view;
    bool deep = false; // deep_view is the window; view keeps its nearest doubles
    DeepView deep_view;
};
// The current window. `view`, `view_deep` and `deep_view` name its parts
// for the code that reads one of them.
extern ViewState view_state;
extern bool& view_deep;
extern DeepView& deep_view;

ViewState view_state_save();
// The same into a state kept by the caller: its numbers reuse their room.
void view_state_save_into(ViewState* state);
void view_state_restore(const ViewState& state);
// The same window: the same doubles, and the same exact bounds when deep.
bool view_state_same(const ViewState& a, const ViewState& b);

// The deepest zoom: a pixel step of at least 2^deep_min_step_exponent in
// magnitude on both axes. Past 2^-16000 the differences carry their own
// exponent, so the limit is the bounds' digits: at 2^-400000 a bound has
// about 120,000, and one command-line word holds at most 128 KiB.
constexpr long deep_min_step_exponent = -400000;

// What a deep render reads, derived with the steps at the start of every
// render. The reference orbit is at the centre; the renderers work in
// differences from it.
struct DeepFrame {
    Mp step_r, step_i;      // today's division, rounded to 53 bits, MPFR's exponent range
    Mp centre_r, centre_i;  // the window's centre, exact
    mpfr_prec_t prec;       // the view's precision and the reference orbit's
    long double minr, maxr; // the bounds minus the centre
    long double neg_maxi, neg_mini;
    long double step_r_ld, step_i_ld;
    // The bounds and steps above are in units of 2^unit_exponent: 0 unless a
    // step lies below 2^deep_far_step_exponent, where they would not fit.
    int64_t unit_exponent;
};
extern DeepFrame deep_frame;

// The pixel steps on a screen of width x height: (b - a) / n of exact
// differences, rounded once to 53 bits, so that a zoom's halved window
// gives exactly half the step.
void deep_view_steps(const DeepView& v, int width, int height, Mp& step_r, Mp& step_i);
bool view_held_by_doubles(const View& v, int width, int height);
bool deep_view_held_by_doubles(const DeepView& v, int width, int height);
// The bits from the largest bound down past the steps, with a wide margin.
long deep_view_span_bits(const DeepView& v, int width, int height);
// Bits that hold the window and every zoom from it exactly: the span's bits
// in whole words.
mpfr_prec_t deep_view_precision(const DeepView& v, int width, int height);
// Whether the deep view can hold a window: both steps at least
// 2^(deep_min_step_exponent - margin), and, past the 80-bit range (a step
// below 2^deep_far_step_exponent), the two steps at most
// deep_far_axes_apart binary orders apart.
enum class DeepFit { fits, past_deepest, axes_apart };
DeepFit deep_view_fit(const DeepView& v, int width, int height, long margin = 0);
inline bool deep_view_supported(const DeepView& v, int width, int height, long margin = 0)
{
    return deep_view_fit(v, width, height, margin) == DeepFit::fits;
}
// deep_frame's steps, centre and bounds for the current deep view: exact
// arithmetic, no orbit.
void deep_view_derive_frame(int width, int height);
// The reference orbit at deep_frame's centre and the series from it: the
// costly part, which only a render needs. False when the reference orbit's
// memory could not be had (deep_reference_compute).
bool deep_view_derive_reference();

// The zooms on the deep view (the shell's zoom_in and zoom_out call them):
// deep_zoom_in from the double View when its own zoom left doubles behind.
// A zoom in returns nullptr when it zoomed, or why it left the window as it
// was.
const char* deep_zoom_in(int x, int y);
const char* deep_zoom_in_from(const View& v, int x, int y);
void deep_zoom_out(int x, int y);
// The window moved by dx and dy pixels, its width and steps kept exactly
// (the shell's pan calls them): deep_pan_from from the double View when its
// own move left doubles behind.
void deep_pan(int dx, int dy);
void deep_pan_from(const View& v, int dx, int dy);
constexpr const char* deep_zoom_refused = "zoom in refused: the deepest zoom supported is reached";
constexpr const char* deep_zoom_axes_refused =
    "zoom in refused: the pixel steps would lie too many binary orders apart";

// A deep window whose reference orbit (deep_reference_bytes_for) would not
// fit in what the process may still take (vpc_memory_free) is refused
// before anything changes, with one line on standard error (a zoom's also
// in the title). The command line's window is zoom 0 and every deep zoom
// in is counted from 1; a zoom refused so is noted in the session's record
// as deep_memory_note and its number, which a replay cannot work out
// (viewof computes no orbit, batchview reads windows for other machines):
// after deep_view_replay_memory() the host's memory no longer decides, and
// deep_view_memory_refuses(n) refuses zoom n.
constexpr const char* deep_memory_note = "# memory refused zoom ";
// The bytes window v's reference takes at max_iter (deep_reference_bytes_for),
// the lanes' tables counted where the derivation will make them.
int64_t deep_view_reference_bytes(const DeepView& v, int width, int height);
void deep_view_replay_memory();
void deep_view_memory_refuses(int64_t zoom);

// The window from the command line's words (nullptr for a number not given,
// which keeps its default double) when the doubles read today are not held;
// false, the view left as it was, when it lies beyond the deepest zoom
// (*why then deep_view_past_deepest), its steps too many orders apart
// (deep_view_axes_apart) or its reference orbit would not fit (*why the
// memory's line).
bool deep_view_open(const char* const words[4], const double defaults[4], int width, int height,
                    const char** why = nullptr);
// One array each for the whole program, so that its address tells it apart
// (a literal's copies need not share one).
inline constexpr char deep_view_past_deepest[] = "past the deepest zoom";
inline constexpr char deep_view_axes_apart[] = "the pixel steps too many binary orders apart";
// A bound with as many digits as read back give exactly the same number.
std::string deep_view_number(const Mp& bound);

// For the window's title, of the deep view on the current screen: log2 of
// its width; the decimals after the point that its step on an axis needs
// (ceil(-log10 |step|)); and its centre on an axis with that many decimals,
// the imaginary part as a person writes it (not negated).
enum class DeepAxis { real, imaginary };
double deep_view_log2_width();
int deep_view_step_decimals(DeepAxis axis);
std::string deep_view_centre_text(DeepAxis axis, int decimals);
