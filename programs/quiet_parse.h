#pragma once
// The shell's reading of a command line for the programs whose standard
// output is their answer (viewof, batchview): -v's banner is kept off it
// meanwhile. A bad option ends the run with the viewer's own diagnostic and
// usage, status 1.
#include <string>
#include <vector>

#include "shell/program.h"

// Where the options end, as shell_parse_command_line says; -1, with errno
// set and nothing read, when standard output cannot be set aside.
int quiet_parse_command_line(const Program& program, std::vector<std::string> words);
