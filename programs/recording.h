#pragma once
// A recorded session as viewof reads it: a mouse script whose first line is
// "# " and the command line (the VPC_ settings, argv[0], the arguments), each
// word as vpc_shell_word writes it, so that the line pastes into a shell;
// a whole recording ends with the closing line vpc_record_end.
#include <cstdio>
#include <string>

// Longer lines are refused: an endless input must not fill the memory. The
// longest command line the system takes, quoted, stays well below it.
constexpr size_t recording_line_limit = 16u << 20;

// `cut`: the file ends inside the line, which has no newline.
enum class RecordingLine { line, cut, end, too_long, failed };
// The next line without its newline.
RecordingLine recording_next_line(std::FILE* file, std::string* line);
