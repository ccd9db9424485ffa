#pragma once
// The SDL window backend, used by the boot code only.
#include <string>

// Whether a window can be opened here; when not, *why says so.
bool vpc_window_available(std::string* why);
// Runs program_main on a thread of its own while this thread shows the
// screen and feeds the mouse; ends the process, never returns.
[[noreturn]] void vpc_window_run(int argc, char** argv, int scale, const std::string& program);
