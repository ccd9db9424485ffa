#pragma once
// The process around the machine: its standard descriptors, its signals and
// the one way every end goes, so that no file is left half written.

// A lost display ends with a status of its own, apart from the programs'
// 0 to 3 and the boot's 4.
constexpr int vpc_status_lost_display = 5;

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no
// later file or connection takes their number.
void vpc_host_guard_descriptors();

// SIGTERM, SIGINT and SIGHUP (those not ignored at start) are taken by a
// thread of their own and end the run through vpc_host_end. Call before any
// other thread starts, so that every thread leaves them to it.
bool vpc_host_catch_signals();

// Held around every file the machine writes; an end waits for it.
void vpc_host_file_begin();
void vpc_host_file_done();

// Stops every other end and waits for the file being written. Never undone.
void vpc_host_hold_end();
// Prints `line` (if any) on stderr, flushes, and ends the process at once
// with `status`, without running destructors while other threads work.
[[noreturn]] void vpc_host_end(int status, const char* line);
