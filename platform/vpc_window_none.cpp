// Builds without SDL: no window, so every run is headless.
#include <cstdlib>

#include "platform/vpc_window.h"

bool vpc_window_available(std::string* why)
{
    *why = "no window backend in this build";
    return false;
}

void vpc_window_run(int, char**, int, const std::string&) { std::abort(); }
