// The exact place: the line that opens the window on the screen directly.
#include "shell/place.h"

#include <cstdio>

#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "view/deep_view.h"

namespace {

int start_words = 1;
int start_limit = 0;

} // namespace

void place_start(int options_end, int options_limit)
{
    start_words = options_end;
    start_limit = options_limit;
}

std::string place_tail(int options_limit)
{
    std::string out;
    // A limit changed since the options follows them, and so overrides theirs.
    if (max_iter != options_limit)
        out += " -i " + std::to_string(max_iter);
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

void place_tell() { vpc_tell_place(start_words, place_tail(start_limit).c_str()); }
