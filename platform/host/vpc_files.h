#pragma once
// Where the program's own files are: in the build tree where the build put
// them, or in an installed tree, found from the program's own place.
#include <string>

// `relative`, a path from the running program's folder, when something is
// there; "" when not (or when the system cannot say where the program is).
std::string vpc_installed_path(const char* relative);
