#pragma once
// The moment a batch starts from: a viewer's command line, or a recording
// (or F12 .clicks file) turned into one by viewof; read with the viewer's
// own start-up, so its settings and window are exactly the viewer's.
#include <span>
#include <string>
#include <vector>

#include "batch/batch_window.h"
#include "shell/program.h"

struct BatchMoment {
    const Program* program = nullptr;
    std::string program_path;         // absolute, so a unit runs from any folder
    std::vector<std::string> options; // -i, -c, -t, -d and -o as read; never -v or -m
    int mode = 1;                     // -m's number
    int max_iter = 0;
    DeepView window;
};

// A viewer command line (words[0] names one of `programs`), or one
// recording file, which viewof (at viewof_path) reads. A refused moment ends
// the process with viewof's or the viewer's own diagnostic, status 1.
void batch_moment_read(const std::vector<std::string>& words, std::span<const Program* const> programs,
                       const std::string& viewof_path, BatchMoment* moment);

// The window of the viewer's command line PROGRAM -m MODE -- NUMBERS... as
// the viewer reads it (no numbers: the program's default view).
DeepView batch_moment_window_of(const BatchMoment& moment, int mode,
                                const std::vector<std::string>& numbers);

// The viewer's words for one screen of the moment at `mode` on window w.
std::vector<std::string> batch_moment_argv(const BatchMoment& moment, int mode, const DeepView& w);

// Whether the viewer's own reading of argv opens exactly w (deep), or, when
// it runs on doubles, w's nearest doubles.
bool batch_moment_opens(const BatchMoment& moment, const std::vector<std::string>& argv,
                        const DeepView& w);
