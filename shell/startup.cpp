// Start-up: options and window numbers, the screen, the mouse, the colour map
// and the program's own step, then the render cycle.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "deep/far.h"
#include "deep/mp.h"
#include "display/palette.h"
#include "display/screen.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "shell/autolimit.h"
#include "shell/bios.h"
#include "shell/colours.h"
#include "shell/cycle.h"
#include "shell/explore.h"
#include "shell/place.h"
#include "shell/program.h"
#include "shell/state.h"
#include "shell/where.h"
#include "view/deep_view.h"

namespace {

// MPFR's numbers that cannot be allocated end the run as every other
// shortage does: one line, status 4, the recording closed. Installed before
// main, so it holds for every number every program makes.
[[noreturn]] void out_of_memory_for_numbers()
{
    vpc_out_of_memory("Out of memory for the deep view's numbers.");
}
[[maybe_unused]] const bool numbers_end_set = (mp_on_failure(out_of_memory_for_numbers), true);

// The copy of -c's argument; replaced, not leaked, when parsing runs again.
char* colormap_copy = nullptr;

// The reading under way: -v's banners so far, and whether a bad option
// leaves them out (the caller's standard output is its answer).
struct Reading {
    int banners = 0;
    bool quiet = false;
};
Reading reading;

void print_banner(FILE* out, const Program& program)
{
    std::fprintf(out, "%s V0.02\n", program.name);
    // The program never ends on its own: unflushed lines would be lost in a pipe.
    std::fflush(out);
}

[[noreturn]] void usage(const Program& program, const char* invocation)
{
    if (!verbose)
        print_banner(stderr, program);
    int n = std::fprintf(stderr, "Usage: %s ", invocation);
    std::fprintf(stderr, "[-v]\n");
    const char* lines[] = {"[-i max # of iterations]", "[-c colormap]", "[-m graphics mode 1|2|3]",
                           std::strchr(program.options, 't') ? "[-t tolerance]" : nullptr,
                           "-- [minr] [maxr] [mini] [maxi]"};
    for (const char* line : lines)
        if (line)
            std::fprintf(stderr, "%*s%s\n", n, "", line);
    dos_exit(1);
}

// atoi's reading, but a number beyond int's range saturates instead of
// being undefined.
int read_int(const char* word)
{
    long value = std::strtol(word, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

double read_double(const char* word) { return std::strtod(word, nullptr); }

void set_colormap_name(const char* name)
{
    std::free(colormap_copy);
    colormap_copy = nullptr;
    colormap_name = nullptr;
    if (!name)
        return;
    size_t size = std::strlen(name) + 1;
    colormap_copy = static_cast<char*>(std::malloc(size));
    if (!colormap_copy) {
        std::fprintf(stderr, "Out of memory for the colour map's name.\n");
        dos_exit(1);
    }
    std::memcpy(colormap_copy, name, size);
    colormap_name = colormap_copy;
}

void take_option(const Program& program, char letter, const char* argument)
{
    switch (letter) {
    case 'v':
        verbose = true;
        reading.banners++;
        break;
    case 'i': max_iter = read_int(argument); break;
    case 'c': set_colormap_name(argument); break;
    case 'm': {
        // Any other number keeps the mode as it was.
        const int m = read_int(argument);
        if (m >= 1 && m <= int(std::size(screen_mode_sizes)))
            vbe_mode = screen_mode_sizes[m - 1].mode;
        break;
    }
    case 't': *program.tolerance = read_double(argument); break;
    // The colours' density and offset, as the keys leave them and P's line
    // writes them; out of range they are brought back into it.
    case 'd': {
        const int d = read_int(argument);
        shade.density = d < 0 ? 0 : d > shade_max_density ? shade_max_density : d;
        break;
    }
    case 'o':
        shade.offset = (read_int(argument) % shade_entries + shade_entries) % shade_entries;
        break;
    }
}

// A bad option: the banners asked for before it, its diagnostic, the usage.
[[noreturn]] void refuse(const Program& program, const char* invocation, const char* what, char letter)
{
    if (!reading.quiet)
        shell_print_banners(program, reading.banners);
    std::fprintf(stderr, "%s: %s -- %c\n", after_last_slash(invocation), what, letter);
    usage(program, invocation);
}

// POSIX getopt: options first, grouped letters, the argument in the same
// word or the next; a lone "-" or "--" stops. Returns the index of the word
// that stopped it (a "--" there is for the caller to step over).
int parse_options(const Program& program, int argc, char** argv, const char* invocation)
{
    int index = 1;
    while (index < argc) {
        const char* word = argv[index];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (std::strcmp(word, "--") == 0)
            break;
        for (int at = 1; word[at] != '\0'; at++) {
            char letter = word[at];
            const char* known = letter == ':' ? nullptr : std::strchr(program.options, letter);
            if (!known)
                refuse(program, invocation, "illegal option", letter);
            if (known[1] != ':') {
                take_option(program, letter, nullptr);
                continue;
            }
            const char* argument = nullptr;
            if (word[at + 1] != '\0')
                argument = word + at + 1;
            else if (index + 1 < argc)
                argument = argv[++index];
            if (!argument)
                refuse(program, invocation, "option requires an argument", letter);
            take_option(program, letter, argument);
            break;
        }
        index++;
    }
    return index;
}

// The screen's size for the mode asked for: the window is judged on it before
// the screen opens.
ScreenModeSize mode_size()
{
    for (const ScreenModeSize& m : screen_mode_sizes)
        if (m.mode == vbe_mode)
            return m;
    return screen_mode_sizes[0];
}

// Numbers whose doubles are not held open the deep view from every digit;
// why they did not, when they did not.
std::string open_deep_if_needed(const char* const words[4], const double bounds[4])
{
    view_deep = false;
    const ScreenModeSize size = mode_size();
    // Numbers so close that their doubles coincide are read exactly too.
    const double sr = view.maxr - view.minr, si = view.neg_mini - view.neg_maxi;
    const bool collapsed = std::isfinite(sr) && std::isfinite(si) && (sr == 0 || si == 0);
    if (view_held_by_doubles(view, size.width, size.height) && !collapsed)
        return "";
    const View read_today = view;
    // Past the deepest zoom, with steps too far apart, or without the memory
    // for its reference orbit, the window is drawn as today, on its doubles.
    const char* why = nullptr;
    std::string refused;
    if (!deep_view_open(words, bounds, size.width, size.height, &why)) {
        char text[160];
        if (why == deep_view_past_deepest)
            std::snprintf(text, sizeof text,
                          "the window is narrower than the deepest zoom supported (a pixel of 2^%ld)",
                          deep_min_step_exponent);
        else if (why == deep_view_axes_apart)
            std::snprintf(text, sizeof text,
                          "the window's pixel steps lie more than %ld binary orders apart below a "
                          "step of 2^%ld, which is not supported",
                          deep_far_axes_apart, deep_far_step_exponent);
        else
            std::snprintf(text, sizeof text, "%s", why);
        refused = text;
    }
    // The doubles are those read today, deep or not.
    view = read_today;
    return refused;
}

} // namespace

CommandLine shell_parse_words(const Program& program, std::vector<std::string> words, bool quiet)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return shell_parse_command_line(program, int(words.size()), argv.data(), quiet);
}

void shell_print_banners(const Program& program, int count)
{
    for (int k = 0; k < count; k++)
        print_banner(stdout, program);
}

CommandLine shell_parse_command_line(const Program& program, int argc, char** argv, bool quiet)
{
    reading = Reading{0, quiet};
    verbose = false;
    vbe_mode = screen_mode_sizes[0].mode;
    set_colormap_name(nullptr);
    shade.density = shade.offset = 0;
    max_iter = program.default_max_iter;
    if (program.tolerance)
        *program.tolerance = program.default_tolerance;
    double bounds[4];
    std::memcpy(bounds, program.default_bounds, sizeof bounds);

    const char* invocation = argc > 0 && argv[0] ? argv[0] : program.name;
    int options_end = parse_options(program, argc, argv, invocation);
    int index = options_end;
    if (index < argc && std::strcmp(argv[index], "--") == 0)
        index++;
    // The window numbers: up to four, the rest ignored.
    const char* words[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < 4 && index < argc; k++, index++) {
        words[k] = argv[index];
        bounds[k] = read_double(argv[index]);
    }
    view_set_bounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    std::string refused = open_deep_if_needed(words, bounds);
    if (!refused.empty() && !quiet)
        std::fprintf(stderr, "%s: %s; it is drawn on doubles\n", after_last_slash(invocation),
                     refused.c_str());
    return {options_end, reading.banners, refused};
}

void shell_run(const Program& program, int argc, char** argv)
{
    const CommandLine line = shell_parse_command_line(program, argc, argv);
    shell_print_banners(program, line.banners);
    place_start(line.options_end, max_iter);
    autolimit_start(max_iter);
    explore_start();
    where_start(program.name, program.default_bounds);
    screen_open(vbe_mode);
    mouse_reset();
    mouse_set_range(screen.width, screen.height);
    if (colormap_name)
        colormap_load(colours_file_for(colormap_name));
    program.setup();
    render_cycle(program.render, program.prepare);
}
