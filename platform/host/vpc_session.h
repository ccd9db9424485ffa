#pragma once
// What a person did at the machine, kept so that any picture can be made
// again: the command line, every poll that reported a button, every key the
// program took, and the screens saved with F12. Boot code and backends only.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/vpc_observer.h"

// "# " and the settings (NAME=value) and argv, each word as vpc_shell_word
// writes it, "\n".
std::string vpc_command_comment(const std::vector<std::string>& settings, int argc, char** argv);

// One way only: the session reads the machine (its screen, for F12) and
// the machine reaches the host only through its observer. Start-up resets
// the machine, then this, which empties the session and makes the host the
// machine's observer: polls and keys come here, frames go to the frames'
// writer (vpc_frames.h) and the end holds for the file being written and
// the closing line (vpc_host.h).
void vpc_session_reset();
void vpc_session_set_command(const std::string& comment_line);
// The program's own words (argv), for the exact place (vpc_tell_place).
void vpc_session_set_words(int argc, char** argv);
// From now on the session goes to `path` as it happens (the comment line
// first), and the end of the run closes it (vpc_record.h); false with
// *error set when the file is refused or cannot be made. `script` is the
// mouse script's file, when there is one, which the recording must not be.
bool vpc_session_record_to(const char* path, const struct stat* script, std::string* error);

// The machine's poll hook: each 0003h poll, with what the driver reported: a button as the programs
// read it (mouse_click_of), as a "left X Y" or "right X Y" line, a left
// button with vpc_poll_shift as "shift+left X Y", and a notch of the wheel
// (mouse_wheel_of) as "wheel up X Y" or "wheel down X Y". Screens
// that F12 asked for are saved here first, on the program's thread, before
// the poll's click.
void vpc_session_poll(uint16_t buttons, int x, int y);
// The machine's key hook: each key the program took from INT 16h, as a
// "key NAME" line, or for a run of presses taken at once "key NAME N".
void vpc_session_key(uint16_t key, int presses = 1);
// One line of the session, with its newline: it joins the lines that F12's
// .clicks files carry and goes to VPC_RECORD's file whole or not at all. A
// failed write ends the run with its line and status 4.
void vpc_session_add_line(const std::string& line);
// Changes with every poll: a backend can see whether the program is polling.
uint32_t vpc_session_polls();

// F12, from the display's thread: the screen is saved at the program's next
// poll, when no render draws into it, so that it agrees with its clicks.
// True when the program is waiting for the mouse (the save follows at once),
// false when a render runs (a click or a key was taken since the last poll
// without one, or none was yet) and the save waits for its end.
bool vpc_session_want_screen();
// The shown frame as PNG, named PROGRAM-screen-NNN.png; false on failure.
bool vpc_save_screen(int width, int height, std::string* path);
