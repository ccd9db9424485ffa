#pragma once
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
};

// Reads the options and window numbers into the settings and the View,
// starting from the program's defaults. On a bad option it prints the
// diagnostic and the usage and ends through dos_exit(1); nothing else is
// touched, so it can run again in one process. Returns the index of the first
// word after the options, or of the "--" that ended them.
int shell_parse_command_line(const Program& program, int argc, char** argv);

// The whole start-up, then the render cycle.
[[noreturn]] void shell_run(const Program& program, int argc, char** argv);
