// The command line in-process: settings and View after each invocation, and
// the exact diagnostics, usage text and status of a bad one.
#include <gtest/gtest.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "deep/mp.h"
#include "kernel/kernel.h"
#include "platform/machine/vpc_machine.h"
#include "shell/program.h"
#include "shell/state.h"
#include "tests/support/exit_trap.h"
#include "tests/support/out_of_memory.h"
#include "tests/support/usage_text.h"

#ifdef PROGRAM_TILEVIEW
#include "programs/tileview.h"
// Each test calls parse, which turns a word list into an argv, resets the machine, runs the parser
// and brings back both output streams, the exit status and the banner count. The settings
// themselves come back through globals such as view, max_iter and vbe_mode, so a test has to read
// them before its next parse overwrites them. An exit inside the parser lands back in parse by a
// long jump, which lets one process try good and bad command lines in turn. PROGRAM_TILEVIEW picks
// the program under test, and with it whether -t is an option or an error.
const Program& program = tileview_program;
#else
#include "programs/traceview.h"
const Program& program = traceview_program;
#endif
const char* const name = program.name;

namespace {

struct Outcome {
    std::string out, err;
    int status;  // -1: parsing returned
    int banners; // the banners it asked for, when it returned
};

Outcome parse(std::initializer_list<const char*> words, const char* invocation = "./prog")
{
    // The copies give argv writable characters. All of them are in place before the first data()
    // is taken, since a growing vector may move its strings and leave earlier pointers dangling.
    std::vector<std::string> copies{invocation};
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : copies)
        argv.push_back(w.data());
    // As for main, argv[argc] is null; the count passed below comes from copies and leaves this
    // entry out.
    argv.push_back(nullptr);

    vpc_machine_reset(VpcConfig{});
    vpc_set_exit_hook(exit_hook);
    // Set before every run, so that a status left by an earlier exit cannot pass for this one's.
    exit_status = -1;
    // Volatile because a plain local changed after setjmp has no defined value once a long jump
    // comes back. It stays -1 when the parser exits instead of returning.
    volatile int banners = -1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The direct call of setjmp gives 0 and runs the parser; coming back from the exit hook gives
    // another value and skips the assignment.
    if (setjmp(exit_jump) == 0)
        banners = shell_parse_command_line(program, int(copies.size()), argv.data()).banners;
    std::fflush(stdout);
    std::fflush(stderr);
    Outcome run;
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    run.status = exit_status;
    run.banners = banners;
    return run;
}

const std::string banner = std::string(name) + " V0.02\n";

#ifdef PROGRAM_TILEVIEW
const bool takes_tolerance = true;
#else
const bool takes_tolerance = false;
#endif

// The bounds are compared exactly and in View's order, with the imaginary ones negated and
// swapped: mini -1.5 and maxi 2 are expected as neg_maxi -2 and neg_mini 1.5.
void expect_view(double minr, double maxr, double neg_maxi, double neg_mini)
{
    EXPECT_EQ(view.minr, minr);
    EXPECT_EQ(view.maxr, maxr);
    EXPECT_EQ(view.neg_maxi, neg_maxi);
    EXPECT_EQ(view.neg_mini, neg_mini);
}

// In the command line's order minr, maxr, mini, maxi, so the default neg_maxi is -d[3] and the
// default neg_mini is -d[2].
const double* const d = program.default_bounds;
const int default_iter = program.default_max_iter;

TEST(Parse, NoArgumentsGiveTheDefaults)
{
#ifdef PROGRAM_TILEVIEW
    // Only here, as the other program refuses -t. It dirties the tolerance, which must be back at
    // 0.1 after the empty command line.
    parse({"-t", "7"});
#endif
    Outcome r = parse({"-c", "x", "-v", "-m", "3", "-i", "5"}); // leftovers a second parse must reset
    r = parse({});
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out + r.err, "");
    expect_view(d[0], d[1], -d[3], -d[2]);
    EXPECT_EQ(max_iter, default_iter);
    EXPECT_EQ(vbe_mode, 0x101);
    EXPECT_EQ(colormap_name, nullptr);
    EXPECT_FALSE(verbose);
#ifdef PROGRAM_TILEVIEW
    EXPECT_EQ(tolerance, 0.1);
#endif
}

TEST(Parse, OptionsTakeEffectInOrder)
{
    // Numbers are read as far as they go and clamped to int: "  -12abc" gives -12, "abc" gives 0
    // and 99999999999 gives INT_MAX. An unknown mode leaves the one already chosen, so "-m 2 -m 4"
    // stays at 0x103 while "-m 4" alone stays at the default 0x101.
    struct Case {
        std::initializer_list<const char*> words;
        int iter, mode;
        const char* colormap;
        int banners;
    } cases[] = {
        {{"-v"}, default_iter, 0x101, nullptr, 1},
        {{"-v", "-v"}, default_iter, 0x101, nullptr, 2},
        {{"-vi500"}, 500, 0x101, nullptr, 1},
        {{"-i", "500", "-vv"}, 500, 0x101, nullptr, 2},
        {{"-i", "  -12abc"}, -12, 0x101, nullptr, 0},
        {{"-i", "abc"}, 0, 0x101, nullptr, 0},
        {{"-i", "-v"}, 0, 0x101, nullptr, 0}, // the next word is the argument, whatever it is
        {{"-i", "99999999999"}, INT_MAX, 0x101, nullptr, 0},
        {{"-i", "-99999999999999999999999"}, INT_MIN, 0x101, nullptr, 0},
        {{"-m", "4"}, default_iter, 0x101, nullptr, 0},
        {{"-m", "2", "-m", "4"}, default_iter, 0x103, nullptr, 0},
        {{"-m3"}, default_iter, 0x105, nullptr, 0},
        {{"-m", "2x"}, default_iter, 0x103, nullptr, 0},
        {{"-m", "two"}, default_iter, 0x101, nullptr, 0},
        {{"-c", "a.map", "-cb.map"}, default_iter, 0x101, "b.map", 0},
        {{"-vc", "-i"}, default_iter, 0x101, "-i", 1},
        {{"-v", "--", "-i", "3"}, default_iter, 0x101, nullptr, 1}, // -i is read as minr
        {{"1", "-v"}, default_iter, 0x101, nullptr, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* w : c.words)
            shown += std::string(w) + " ";
        Outcome r = parse(c.words);
        EXPECT_EQ(r.status, -1) << shown;
        EXPECT_EQ(r.out + r.err, "") << shown << ": the caller prints the banners";
        EXPECT_EQ(r.banners, c.banners) << shown;
        EXPECT_EQ(verbose, c.banners > 0) << shown;
        EXPECT_EQ(max_iter, c.iter) << shown;
        EXPECT_EQ(vbe_mode, c.mode) << shown;
        // Without -c the pointer must be null again, even right after a case that set a name.
        if (c.colormap)
            EXPECT_STREQ(colormap_name, c.colormap) << shown;
        else
            EXPECT_EQ(colormap_name, nullptr) << shown;
    }
}

// Up to four numbers replace minr, maxr, mini and maxi in that order; absent ones keep their
// defaults and a fifth is ignored. From the first number on, nothing is an option any more: "-v"
// after 0.5 reads as maxr 0 and verbose stays false.
TEST(Parse, WindowNumbers)
{
    parse({"--", "-2", "1", "-1.5", "2"});
    // The "--" is needed because -2 would otherwise be taken for an option, which BadCommandLines
    // shows to be an error.
    expect_view(-2, 1, -2, 1.5);
    parse({"0.1", "-0.2"});
    expect_view(0.1, -0.2, -d[3], -d[2]);
    parse({"1", "2", "3", "4", "5"});
    expect_view(1, 2, -4, -3);
    parse({"0.5", "-v"});
    expect_view(0.5, 0, -d[3], -d[2]);
    EXPECT_FALSE(verbose);
    parse({"-", "1"}); // a lone "-" ends the options and reads as 0
    expect_view(0, 1, -d[3], -d[2]);
    parse({"1e-3", "x", "2.5e2junk"});
    expect_view(0.001, 0, -d[3], -250);
}

TEST(Parse, BadCommandLines)
{
    struct Case {
        std::initializer_list<const char*> words;
        // Either empty or the marker "banner", which stands for the whole banner text on standard
        // output.
        const char* out;
        const char* diagnostic; // without the invocation name
    } cases[] = {
        {{"-x"}, "", ": illegal option -- x\n"},
        {{"-v", "-x"}, "banner", ": illegal option -- x\n"},
        {{"-vx"}, "banner", ": illegal option -- x\n"},
        {{"-i"}, "", ": option requires an argument -- i\n"},
        {{"-v", "-c"}, "banner", ": option requires an argument -- c\n"},
        {{"-2", "1", "-1", "1"}, "", ": illegal option -- 2\n"},
        {{"-:"}, "", ": illegal option -- :\n"},
#ifndef PROGRAM_TILEVIEW
        {{"-t", "0.5"}, "", ": illegal option -- t\n"},
#endif
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* w : c.words)
            shown += std::string(w) + " ";
        // Invoked by a full path, yet the diagnostic starts with the last component alone.
        Outcome r = parse(c.words, "/usr/local/bin/prog");
        bool banner_out = std::string(c.out) == "banner";
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.out, banner_out ? banner : "") << shown;
        // The banner appears once in all. A -v ahead of the error has already put it on standard
        // output; otherwise it stands on standard error between the diagnostic and the usage text.
        EXPECT_EQ(r.err, std::string("prog") + c.diagnostic + (banner_out ? "" : banner) +
                             usage_text("/usr/local/bin/prog", takes_tolerance))
            << shown;
    }
}

TEST(Parse, UsageIndentFollowsTheInvocationName)
{
    Outcome r = parse({"-x"}, "tile");
    EXPECT_EQ(r.err, "tile: illegal option -- x\n" + banner + usage_text("tile", takes_tolerance));
    // Checked literally as well, because the comparison above would pass if usage_text and the
    // program shared a wrong indent.
    EXPECT_NE(r.err.find("\n            [-c colormap]\n"), std::string::npos) << "12 spaces";
}

// GMP cannot be told that an allocation failed: the number layer hands the
// failure to the end the shell installed, which ends the run as any other
// shortage does.
TEST(Parse, NumbersThatDoNotFitEndTheRunInOneLine)
{
    // The cast comes before the shift, as 1 << 33 would overflow an int; 2^33 bits are 2^30 bytes.
    // The pattern is anchored at both ends, so any further output fails it.
    expect_out_of_memory([] { Mp huge(0.0, mpfr_prec_t(1) << 33); }, // 1 GiB of limbs
                         "^Out of memory for the deep view's numbers\\.\n$");
}

#ifdef PROGRAM_TILEVIEW
// Read like the window's numbers: "1e-2x" stops at the x and gives 0.01, and a word without a
// number gives 0, not the default 0.1.
TEST(Parse, Tolerance)
{
    parse({"-t", "0.5"});
    EXPECT_EQ(tolerance, 0.5);
    parse({"-t1e-2x"});
    EXPECT_EQ(tolerance, 0.01);
    parse({"-t", "none"});
    EXPECT_EQ(tolerance, 0.0);
}
#endif

} // namespace
