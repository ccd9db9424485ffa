#pragma once
#include <cstddef>
// The process around the machine: its standard descriptors, its signals and
// the one way every end goes, so that no file is left half written.

// A lost display ends with a status of its own, apart from the programs'
// 0 to 3 and the boot's 4.
constexpr int vpc_status_lost_display = 5;

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no
// later file or connection takes their number.
void vpc_host_guard_descriptors();

// Writes all of `size` bytes, again after EINTR; false with errno set.
bool vpc_host_write_all(int fd, const void* bytes, size_t size);

// SIGTERM, SIGINT and SIGHUP (those not ignored at start) are taken by a
// thread of their own and end the run through vpc_host_end. SIGPIPE and
// SIGXFSZ are ignored: a write into a pipe without a reader or past a size
// limit fails with its reason (EPIPE, EFBIG) and the run takes its own path,
// dropping a message that cannot be written, ending on a file that cannot
// be. Call before any other thread starts, so that every thread leaves the
// signals to it.
bool vpc_host_catch_signals();

// Held around every file the machine writes; an end waits for it.
void vpc_host_file_begin();
void vpc_host_file_done();

// Run once, by the end that comes first, once the file being written is
// finished: the last line of a file that the run keeps open. It returns
// false when that fails (and says so on stderr).
void vpc_host_set_closing(bool (*closing)());

// Stops every other end, waits for the file being written and runs the
// closing. Never undone. False when the closing failed: an end that would
// have been a success then ends with status 4.
bool vpc_host_hold_end();
// Prints `line` (if any) on stderr, flushes, and ends the process at once
// with `status`, without running destructors while other threads work.
[[noreturn]] void vpc_host_end(int status, const char* line);
