#pragma once
// The exact place of the moment, as viewof prints it: the program and its
// options, what has changed since them (the limit, the map chosen with the
// colours key, the colours' density and offset), "--" and every digit that
// the window needs to open exactly as it is.
#include <string>
#include <vector>

// The command line's words before the window numbers, the options' limit,
// and the colours' settings as the options left them.
void place_start(int options_end, int options_limit);
// The words after them, unquoted: "-i" N when max_iter is not the options'
// limit, "-c" MAP for a map chosen with the key, "-d" N and "-o" N for a
// density and an offset not the options', then "--" minr maxr mini maxi:
// 17 significant digits on doubles, every digit a deep window needs.
std::vector<std::string> place_tail();
// The key: the whole line on standard output (and the clipboard).
void place_tell();
