// The exact place: the line that opens the window on the screen directly.
#include "shell/place.h"

#include <cstdio>

#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "shell/colours.h"
#include "view/deep_view.h"

namespace {

int start_words = 1;
int start_limit = 0;
Shade start_shade;

} // namespace

void place_start(int options_end, int options_limit)
{
    start_words = options_end;
    start_limit = options_limit;
    // Read from the global, so this must run after the options are parsed and before a key changes
    // the colours.
    start_shade = shade;
}

std::vector<std::string> place_tail()
{
    std::vector<std::string> out;
    // What changed since the options follows them, and so overrides theirs.
    if (max_iter != start_limit)
        out.insert(out.end(), {"-i", std::to_string(max_iter)});
    if (const char* map = colours_map_shown())
        out.insert(out.end(), {"-c", map});
    // Compared with the options' value, not with 0: started with -d 2 and brought back to 0, it
    // writes "-d 0" to override the 2.
    if (shade.density != start_shade.density)
        out.insert(out.end(), {"-d", std::to_string(shade.density)});
    if (shade.offset != start_shade.offset)
        out.insert(out.end(), {"-o", std::to_string(shade.offset)});
    // Ends the options, so that a bound such as -0.75 is not read as option letters.
    out.push_back("--");
    const ViewState now = view_state_save();
    if (now.deep) {
        // The imaginary bounds are stored negated; the sign is turned on copies.
        Mp mini = now.deep_view.neg_mini, maxi = now.deep_view.neg_maxi;
        mpfr_neg(mini.get(), mini.get(), MPFR_RNDN);
        mpfr_neg(maxi.get(), maxi.get(), MPFR_RNDN);
        out.insert(out.end(), {deep_view_number(now.deep_view.minr), deep_view_number(now.deep_view.maxr),
                               deep_view_number(mini), deep_view_number(maxi)});
        return out;
    }
    for (double bound : {now.view.minr, now.view.maxr, -now.view.neg_mini, -now.view.neg_maxi}) {
        // Room enough: 17 digits with sign, point and exponent, as in -2.2250738585072014e-308,
        // take 24 characters.
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", bound);
        out.push_back(number);
    }
    return out;
}

void place_tell()
{
    const std::vector<std::string> tail = place_tail();
    // These pointers reach into `tail`, which must stay unchanged until the call returns.
    std::vector<const char*> words;
    for (const std::string& w : tail)
        words.push_back(w.c_str());
    vpc_tell_place(start_words, words.data(), int(words.size()));
}
