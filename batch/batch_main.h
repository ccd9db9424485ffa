#pragma once
// batchview: posters and zoom movies of a moment, as units of headless runs.
#include <span>

#include "shell/program.h"

// The whole program on its command line; `programs` are the viewers that a
// moment may name.
int batch_main(int argc, char** argv, std::span<const Program* const> programs);
