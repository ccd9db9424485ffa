#pragma once
// What a person did at the machine, kept so that any picture can be made
// again: the command line, every poll that reported a button, the zoom depth
// they add up to, and the screens saved with F12. Boot code and backends only;
// viewof writes its command line with vpc_shell_word too.
#include <cstdint>
#include <string>
#include <vector>

// One word as a POSIX shell reads it back: as it is when it holds only
// A-Za-z0-9_./:=+,%@- characters, else in single quotes ('\'' for a quote).
std::string vpc_shell_word(const std::string& word);
// "# " and the settings (NAME=value) and argv, each word as above, "\n".
std::string vpc_command_comment(const std::vector<std::string>& settings, int argc,
                                char** argv);

void vpc_session_reset();
void vpc_session_set_command(const std::string& comment_line);
// From now on the session goes to `path` as it happens (the comment line
// first); false with *error set when the file cannot be made.
bool vpc_session_record_to(const char* path, std::string* error);

// Each 0003h poll, with what the driver reported.
void vpc_session_poll(uint16_t buttons, int x, int y);
// Left polls count +1, right polls -1 (both buttons count as left).
int vpc_session_zoom_depth();
// The program's note for the title (vpc_title_note), nullptr for none.
const char* vpc_session_title_note();
// Changes with every poll: a backend can see whether the program is polling.
uint32_t vpc_session_polls();
