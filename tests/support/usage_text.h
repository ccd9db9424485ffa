#pragma once
// The usage text a bad command line prints, as a user sees it: each line after
// the first indented to stand under the first option.
#include <string>

inline std::string usage_text(const std::string& invocation, bool tolerance)
{
    std::string pad(7 + invocation.size() + 1, ' ');
    std::string text = "Usage: " + invocation + " [-v]\n";
    for (const char* line : {"[-i max # of iterations]", "[-c colormap]", "[-m graphics mode 1|2|3]"})
        text += pad + line + "\n";
    if (tolerance)
        text += pad + "[-t tolerance]\n";
    return text + pad + "-- [minr] [maxr] [mini] [maxi]\n";
}
