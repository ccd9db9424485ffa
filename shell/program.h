#pragma once
#include <span>
#include <string>
#include <vector>

// What sets the two viewers apart, as one record each, and the start-up that
// both run from it.

struct Program {
    const char* name;    // for the banner line
    const char* options; // getopt option string; 't' adds -t and its usage line
    int default_max_iter;
    double default_bounds[4]; // minr, maxr, mini, maxi
    double* tolerance;        // where -t's number goes; nullptr without 't' in options
    double default_tolerance;
    void (*setup)();  // the program's own start-up step, after the colour map
    void (*render)(); // draws the whole View on the cleared screen
    // Before each render, after the frame's derivation: what the frame's
    // path needs that start-up did not allocate; nullptr for nothing.
    void (*prepare)();
};

// What a reading of the command line gives beside the settings.
struct CommandLine {
    int options_end; // the first word after the options, or the "--" that ended them
    int banners;     // -v's banner lines asked for, which the caller prints
    // Why a window too close for doubles is drawn on its doubles instead
    // (past the deepest zoom, or its reference orbit would not fit); empty
    // when it opened or needed no opening.
    std::string window_refused;
};

// Reads the options and window numbers into the settings and the View,
// starting from the program's defaults; prints nothing on success but a
// refused window's one line (unless `quiet`, which leaves it to the
// caller). On a bad
// option it prints the banners asked for before it (on standard output,
// unless `quiet`: the caller's standard output is its answer), the
// diagnostic and the usage, and ends through dos_exit(1); nothing else is
// touched, so it can run again in one process.
CommandLine shell_parse_command_line(const Program& program, int argc, char** argv, bool quiet = false);
// The same for a command line held as words (argv[0] first).
CommandLine shell_parse_words(const Program& program, std::vector<std::string> words, bool quiet);
// The banner line `count` times on standard output.
void shell_print_banners(const Program& program, int count);

// The last component of a path.
const char* after_last_slash(const char* path);
// The one of `programs` that a path names by its last component, or nullptr.
const Program* program_named(const char* path, std::span<const Program* const> programs);

// The whole start-up, then the render cycle.
[[noreturn]] void shell_run(const Program& program, int argc, char** argv);
