#pragma once
// The exact place of the moment, as viewof prints it: the program and its
// options, the limit when it has changed since them, "--" and every digit
// that the window needs to open exactly as it is.
#include <string>

// The command line's words before the window numbers, and the options' limit.
void place_start(int options_end, int options_limit);
// " -i N" when max_iter is not `options_limit`, then " -- minr maxr mini
// maxi": 17 significant digits on doubles, every digit a deep window needs.
std::string place_tail(int options_limit);
// The key: the whole line on standard output (and the clipboard).
void place_tell();
