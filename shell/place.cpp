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

// A word as the POSIX shell reads it back: quoted unless every character is
// plain.
std::string shell_word(const char* word)
{
    std::string out = word;
    if (!out.empty() && out.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789/._+-,:=@%") == std::string::npos)
        return out;
    out = "'";
    for (const char* c = word; *c; c++)
        out += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    return out + "'";
}

} // namespace

void place_start(int options_end, int options_limit)
{
    start_words = options_end;
    start_limit = options_limit;
    start_shade = shade;
}

std::string place_tail()
{
    std::string out;
    // What changed since the options follows them, and so overrides theirs.
    if (max_iter != start_limit)
        out += " -i " + std::to_string(max_iter);
    if (const char* map = colours_map_shown())
        out += " -c " + shell_word(map);
    if (shade.density != start_shade.density)
        out += " -d " + std::to_string(shade.density);
    if (shade.offset != start_shade.offset)
        out += " -o " + std::to_string(shade.offset);
    const ViewState now = view_state_save();
    if (now.deep) {
        Mp mini = now.deep_view.neg_mini, maxi = now.deep_view.neg_maxi;
        mpfr_neg(mini.get(), mini.get(), MPFR_RNDN);
        mpfr_neg(maxi.get(), maxi.get(), MPFR_RNDN);
        return out + " -- " + deep_view_number(now.deep_view.minr) + " " +
               deep_view_number(now.deep_view.maxr) + " " + deep_view_number(mini) + " " +
               deep_view_number(maxi);
    }
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, " -- %.17g %.17g %.17g %.17g", now.view.minr,
                  now.view.maxr, -now.view.neg_mini, -now.view.neg_maxi);
    return out + numbers;
}

void place_tell() { vpc_tell_place(start_words, place_tail().c_str()); }
