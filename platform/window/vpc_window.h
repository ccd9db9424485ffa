#pragma once
// The SDL window backend, used by the boot code only. It lives in a library
// of its own (with SDL2 and Xlib behind it), loaded when a window may open,
// so that a headless run never loads them.
#include <string>

// Whether a window can be opened here; when not, *why says so.
bool vpc_window_available(std::string* why);
// Runs program_main on a thread of its own while this thread shows the
// screen and feeds the mouse; ends the process, never returns.
[[noreturn]] void vpc_window_run(int argc, char** argv, int scale, const std::string& program);

// The two entries above as the loaded library hands them over.
struct VpcWindowEntries {
    bool (*available)(std::string* why);
    // Never returns, though a pointer cannot say so.
    void (*run)(int argc, char** argv, int scale, const std::string& program);
};
// Loads the window library; nullptr with the loader's reason in *why when it
// (or SDL2 behind it) cannot be loaded.
const VpcWindowEntries* vpc_window_load(std::string* why);
