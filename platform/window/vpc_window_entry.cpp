// The window library's one exported name: its two entries, found with dlsym.
#include "platform/window/vpc_window.h"

extern "C" const VpcWindowEntries vpc_window_entries = {vpc_window_available, vpc_window_run};
