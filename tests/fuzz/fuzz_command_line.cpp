// The command-line parser on arbitrary words, checked against glibc's getopt
// in POSIX mode ("+", no reordering) as the reference for which options are
// taken and where the window numbers begin. The first byte picks the program;
// the rest is split at NUL bytes into the words, the first being argv[0].
#include <getopt.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_machine.h"
#include "programs/tileview.h"
#include "programs/traceview.h"
#include "shell/state.h"
#include "tests/support/exit_trap.h"

namespace {

const Program* const programs[2] = {&tileview_program, &traceview_program};

// What a correct parse must leave behind; max_iter, tolerance and bounds have no initialiser
// because reference() fills them from the program's defaults.
struct Expected {
    bool fails = false;
    bool verbose = false;
    int max_iter;
    // A copy, since optarg points into reference()'s own words, which are gone once it returns.
    std::string colormap;
    bool has_colormap = false;
    int vbe_mode = 0x101;
    double tolerance;
    double bounds[4];
    int density = 0, offset = 0;
};

// strtol stops at the first non-digit and saturates at the limits of long; the clamp then brings
// it into int, so "5000000000" gives INT_MAX where long has 64 bits, "12x" gives 12 and "x" gives
// 0.
int saturated(const char* word)
{
    long v = std::strtol(word, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

Expected reference(const Program& program, std::vector<std::string> words)
{
    Expected e;
    e.max_iter = program.default_max_iter;
    e.tolerance = program.default_tolerance;
    std::memcpy(e.bounds, program.default_bounds, sizeof e.bounds);
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // After "+", the colon makes getopt return ':' for a missing argument instead of '?'; both
    // land in the default case as a refusal.
    std::string options = std::string("+:") + program.options;
    optind = 0; // glibc: a full reset of getopt's state
    opterr = 0;
    int argc = int(words.size());
    for (int c; (c = getopt(argc, argv.data(), options.c_str())) != -1;) {
        switch (c) {
        case 'v': e.verbose = true; break;
        case 'i': e.max_iter = saturated(optarg); break;
        case 'c':
            e.colormap = optarg;
            e.has_colormap = true;
            break;
        case 'm': {
            int m = saturated(optarg);
            // Any other number keeps the mode chosen so far: "-m 2 -m 9" stays at 0x103.
            if (m >= 1 && m <= 3)
                e.vbe_mode = m == 1 ? 0x101 : m == 2 ? 0x103 : 0x105;
            break;
        }
        case 't': e.tolerance = std::strtod(optarg, nullptr); break;
        case 'd': {
            const int d = saturated(optarg);
            e.density = d < 0 ? 0 : d > shade_max_density ? shade_max_density : d;
            break;
        }
        case 'o':
            // The remainder of a negative number is negative or zero in C++, so adding
            // shade_entries and reducing again wraps it into range: -1 becomes shade_entries - 1.
            e.offset = (saturated(optarg) % shade_entries + shade_entries) % shade_entries;
            break;
        default: e.fails = true; return e;
        }
    }
    // Numbers left out keep the program's defaults, and words after the fourth are ignored.
    for (int k = 0; k < 4 && optind + k < argc; k++)
        e.bounds[k] = std::strtod(argv[optind + k], nullptr);
    return e;
}

// Compares bits, because strtod accepts "nan", which == would never match, and because 0.0 and
// -0.0 must count as different.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool booted = false;
    if (!booted) {
        vpc_machine_reset(VpcConfig{});
        vpc_session_reset();
        vpc_set_exit_hook(exit_hook);
        booted = true;
    }
    if (size == 0)
        return 0;
    const Program& program = *programs[data[0] & 1];
    // Starts with one empty word so that argv[0] exists even when the input is only the selector
    // byte; adjacent NULs give empty words.
    std::vector<std::string> words(1);
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += char(data[i]);
    }
    if (words.size() > 64)
        return 0;
    Expected e = reference(program, words);

    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    exit_status = -1;
    shade = Shade{};
    // The direct call returns 0; a parser exit jumps back with a nonzero value and takes the else
    // branch. Since e is set before and not changed after, it is still valid there.
    if (setjmp(exit_jump) == 0) {
        shell_parse_command_line(program, int(words.size()), argv.data());
        if (e.fails)
            std::abort(); // the reference refused this command line
    } else {
        if (exit_status != 1 || !e.fails)
            std::abort();
        return 0;
    }
    // The view holds the imaginary bounds negated, which swaps their order: bounds 2 and 3 of -1.5
    // and 1.2 must appear as neg_mini 1.5 and neg_maxi -1.2. Tolerance is compared only for a
    // program that has one.
    bool ok = verbose == e.verbose && max_iter == e.max_iter && vbe_mode == e.vbe_mode &&
              (!program.tolerance || same(*program.tolerance, e.tolerance)) &&
              (colormap_name != nullptr) == e.has_colormap &&
              (!colormap_name || e.colormap == colormap_name) && same(view.minr, e.bounds[0]) &&
              same(view.maxr, e.bounds[1]) && same(view.neg_maxi, -e.bounds[3]) &&
              same(view.neg_mini, -e.bounds[2]) && shade.density == e.density &&
              shade.offset == e.offset;
    if (!ok)
        std::abort();
    return 0;
}
