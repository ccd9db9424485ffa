// Builds without SDL: no window, so every run is headless.
#include "platform/window/vpc_window.h"

const VpcWindowEntries* vpc_window_load(std::string* why)
{
    *why = "no window backend in this build";
    return nullptr;
}
