#pragma once
// A recorded session as viewof reads it: a mouse script whose first line is
// "# " and the command line (the VPC_ settings, argv[0], the arguments), each
// word as vpc_shell_word writes it, so that the line pastes into a shell.
#include <cstdio>
#include <string>
#include <vector>

// Longer lines are refused: an endless input must not fill the memory. The
// longest command line the system takes, quoted, stays well below it.
constexpr size_t recording_line_limit = 16u << 20;

enum class RecordingLine { line, end, too_long, failed };
// The next line without its newline.
RecordingLine recording_next_line(std::FILE* file, std::string* line);

// Splits the command line (without "# ") at single spaces, reading quotes and
// backslashes as a shell does. False, with *error set, for a character that
// a shell would read otherwise, an unterminated quote or a NUL.
bool recording_split(const std::string& line, std::vector<std::string>* words, std::string* error);
