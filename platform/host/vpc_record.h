#pragma once
// The file that VPC_RECORD names: the session goes there line by line as it
// happens, each line whole or not at all, and a run that ends by its own
// path (a quit, the end of a script, a signal, a fatal error) closes it with
// one last comment line, so that a reader can tell a whole recording from
// one cut short (a crash, a kill, a full disk).
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/machine/vpc_machine.h"

// The closing comment line, without its newline. A mouse script ignores it,
// as it ignores every comment; viewof looks for it.
constexpr const char* vpc_record_end = "# end of the recording";

// Opens `path` for the session and writes `text` (whole lines) into it.
// Refused, with *error set, when it is the mouse script's own file (the
// same device and inode as `script`, when given), when another live session
// records into it (a lock), or when a FIFO there has no reader: it is never
// opened to wait. Otherwise a file is emptied first, as a shell's > does.
bool vpc_record_open(const char* path, const struct stat* script, const std::string& text,
                     std::string* error);
// Appends whole lines; true when not recording. On a failed write the file
// is cut back to its last whole line and closed, and *error says why.
bool vpc_record_lines(const std::string& text, std::string* error);
// Writes the closing line and closes. False when that failed, said on stderr.
bool vpc_record_close();
// Closes without the closing line (a fresh machine in tests).
void vpc_record_drop();

// Reading a recording back (viewof): its mouse-script lines one at a time,
// from line `number` of `file_name`, as the machine reads a script.
void vpc_record_replay_start(const char* file_name, size_t number);
// One whole line with its newline: its events appended to *events. False at
// a bad line, with *error "FILE:LINE: what is wrong".
bool vpc_record_replay_line(const std::string& line, std::vector<VpcMouseEvent>* events,
                            std::string* error);
