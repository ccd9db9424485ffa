// The title's text: depth, centre and limit, and its way to the window.
#include "shell/where.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "shell/autolimit.h"
#include "shell/bios.h"
#include "shell/explore.h"
#include "view/deep_view.h"

namespace {

const char* program_name = "";
double default_width = 0;

// Depth counts along the real axis: both default views are wider than high.
double width_of(const View& v) { return std::fabs(v.maxr - v.minr); }

// "head...tail" in place when the text is longer than where_digits_kept.
void shorten(char* text)
{
    size_t n = std::strlen(text);
    if (n <= where_digits_kept)
        return;
    const size_t tail = 8, head = where_digits_kept - tail - 3;
    std::memmove(text + head + 3, text + n - tail, tail + 1);
    std::memcpy(text + head, "...", 3);
}

} // namespace

void where_start(const char* program, const double default_bounds[4])
{
    program_name = program;
    default_width = std::fabs(default_bounds[1] - default_bounds[0]);
}

int where_zoom_depth(const View& v)
{
    double ratio = default_width / width_of(v);
    if (!std::isfinite(ratio) || ratio <= 0)
        return 0;
    return int(std::lround(std::log2(ratio)));
}

void where_format_number(double value, double step, char* text, size_t size)
{
    if (!std::isfinite(value)) {
        std::snprintf(text, size, "%g", value);
        return;
    }
    step = std::fabs(step);
    // No step (equal bounds) or a nonsense one: all the digits a double has.
    int decimals = 17;
    if (std::isfinite(step) && step > 0)
        decimals = int(std::ceil(-std::log10(step)));
    decimals = decimals < 0 ? 0 : decimals > 340 ? 340 : decimals;
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
    shorten(digits);
    std::snprintf(text, size, "%s", digits);
}

namespace {

// The deep view's centre on an axis, with the decimals its step needs; the
// imaginary part's sign goes to *negative, as the title writes it apart.
void deep_centre(DeepAxis axis, char* text, size_t size, bool* negative)
{
    const bool imaginary = axis == DeepAxis::imaginary;
    std::string digits = deep_view_centre_text(axis, deep_view_step_decimals(axis));
    *negative = !digits.empty() && digits[0] == '-';
    if (imaginary && *negative)
        digits.erase(0, 1);
    shorten(digits.data());
    std::snprintf(text, size, "%s", digits.c_str());
}

} // namespace

// Past doubles the width underflows, its logarithm does not.
int where_depth()
{
    if (!view_deep)
        return where_zoom_depth(view);
    // 0 for a window without a width, as on doubles.
    const double depth = std::log2(default_width) - deep_view_log2_width();
    return std::isfinite(depth) ? int(std::lround(depth)) : 0;
}

namespace {

// After the limit: "auto" when it follows depth, the colours' density and
// offset when either is in use, and why the last zoom was refused; in room
// of its own, since a render allocates nothing.
const char* title_end()
{
    static char end[160];
    const char* refused = explore_refusal();
    char look[48] = "";
    if (shade_in_use())
        std::snprintf(look, sizeof look, " - colours /%ld +%d", 1L << shade.density, shade.offset);
    std::snprintf(end, sizeof end, "%s%s%s%s", autolimit_on() ? " auto" : "", look,
                  refused ? " - " : "", refused ? refused : "");
    return end;
}

} // namespace

void where_format_title(char* text, size_t size)
{
    if (view_deep) {
        char real[64], imaginary[64];
        bool real_negative, imaginary_negative;
        deep_centre(DeepAxis::real, real, sizeof real, &real_negative);
        deep_centre(DeepAxis::imaginary, imaginary, sizeof imaginary, &imaginary_negative);
        std::snprintf(text, size, "%s - zoom 2^%d - centre %s %c %si - limit %d%s", program_name,
                      where_depth(), real, imaginary_negative ? '-' : '+', imaginary, max_iter,
                      title_end());
        return;
    }
    double centre_r = view.minr / 2 + view.maxr / 2;
    // The imaginary bounds are stored negated.
    double centre_i = -(view.neg_maxi / 2 + view.neg_mini / 2);
    char real[64], imaginary[64];
    where_format_number(centre_r, step_r, real, sizeof real);
    where_format_number(std::fabs(centre_i), step_i, imaginary, sizeof imaginary);
    std::snprintf(text, size, "%s - zoom 2^%d - centre %s %c %si - limit %d%s", program_name,
                  where_zoom_depth(view), real, centre_i < 0 ? '-' : '+', imaginary, max_iter,
                  title_end());
}

void where_show()
{
    char text[vpc_title_limit + 1];
    where_format_title(text, sizeof text);
    title_set(text);
}
