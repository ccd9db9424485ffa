// Both programs run headless from their executables: standard output,
// standard error and exit status for a table of command lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/usage_text.h"

// Spawns each built program as a child process with a controlled environment and compares its
// output and exit status with tables of expected text. run() starts the child, waits for it and
// gathers a Result. For good command lines, report() builds the fixed part of the output and
// ends_in_hex_line() accepts the address that varies after it; for bad ones, usage_text() supplies
// the rest of the expected error text.
extern char** environ;

namespace {

// status is the exit code, 128 plus the signal number if a signal ended the child (signal 11 gives
// 139), or -1 if the spawn failed.
struct Result {
    std::string out, err;
    int status;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    // An empty or unopened file only sets failbit on s, so the result is then an empty string.
    s << in.rdbuf();
    return s.str();
}

// Runs path with argv[0] = invocation, headless, with an empty mouse script
// so that the first wait for a click ends the run with status 0.
Result run(const char* path, const std::string& invocation, const std::vector<std::string>& words,
           bool lfb = true)
{
    std::string dir = testing::TempDir();
    std::string tag = std::to_string(getpid());
    std::string out = dir + "/prog_out_" + tag, err = dir + "/prog_err_" + tag;
    std::string mouse = dir + "/prog_mouse_" + tag;
    std::ofstream(mouse) << "# no clicks\n";

    std::vector<std::string> args{invocation};
    args.insert(args.end(), words.begin(), words.end());
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env{"VPC_DISPLAY=headless", "VPC_FRAMES=none", "VPC_MOUSE=" + mouse,
                                 std::string("VPC_LFB=") + (lfb ? "1" : "0")};
    // The caller's own VPC_ variables are dropped, so they cannot compete with the four set above;
    // rfind from position 0 matches only a prefix.
    for (char** e = environ; *e; e++)
        if (std::string(*e).rfind("VPC_", 0) != 0)
            env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int rc = posix_spawn(&pid, path, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and pid is not usable then, so there is no
    // child to wait for.
    if (rc != 0)
        return {"", "spawn failed", -1};
    int status = 0;
    waitpid(pid, &status, 0);
    Result r{slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    std::remove(mouse.c_str());
    return r;
}

// The mode report up to the linear address, which is the mapping's own.
std::string report(int mode, int width, int height, bool lfb)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%sVesa mode %x: %d x %d, %s frame: 0x",
                  lfb ? "Using linear frame buffer.\n" : "Using banked mode.\n", mode, width,
                  height, lfb ? "linear" : "banked");
    return buffer;
}

// `out` is `start`, then one or more lower-case hex digits and a line feed.
bool ends_in_hex_line(const std::string& out, const std::string& start)
{
    // At least two characters must follow start, a digit and the line feed; without the size test,
    // an address with no digits would pass.
    if (out.compare(0, start.size(), start) != 0 || out.size() < start.size() + 2 || out.back() != '\n')
        return false;
    // The first character that is no hex digit must be the final line feed, so a second line of
    // output fails here.
    return out.find_first_not_of("0123456789abcdef", start.size()) == out.size() - 1;
}

struct Program {
    const char* path;
    const char* name;
    bool tolerance;
} programs[] = {{TILEVIEW_PATH, "tileview", true}, {TRACEVIEW_PATH, "traceview", false}};

TEST(Programs, StartAndEndCleanly)
{
    // Each -v prints the banner once more. The -- in the last case lets -2 pass as a bound and not
    // as an option.
    struct Case {
        std::vector<std::string> words;
        int banners;
        int mode, width, height;
        bool lfb;
    } cases[] = {
        {{}, 0, 0x101, 640, 480, true},
        {{"-v"}, 1, 0x101, 640, 480, true},
        {{"-v", "-v", "-m", "2"}, 2, 0x103, 800, 600, true},
        {{"-m", "3", "-i", "64"}, 0, 0x105, 1024, 768, false},
        {{"-m", "4", "--", "-2", "1", "-1.5", "2"}, 0, 0x101, 640, 480, false},
    };
    for (const Program& p : programs) {
        for (const Case& c : cases) {
            Result r = run(p.path, p.path, c.words, c.lfb);
            std::string banners;
            for (int k = 0; k < c.banners; k++)
                banners += std::string(p.name) + " V0.02\n";
            SCOPED_TRACE(r.out + r.err);
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(ends_in_hex_line(r.out, banners + report(c.mode, c.width, c.height, c.lfb)));
        }
    }
}

TEST(Programs, BadCommandLines)
{
    for (const Program& p : programs) {
        // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        std::string base = std::string(p.path).substr(std::string(p.path).rfind('/') + 1);
        std::string banner = std::string(p.name) + " V0.02\n";
        struct Case {
            std::vector<std::string> words;
            // True when a -v before the bad option has already put the banner on standard output;
            // standard error then goes from the diagnostic straight to the usage text.
            bool banner_out;
            std::string diagnostic;
        } cases[] = {
            {{"-x"}, false, "illegal option -- x"},
            {{"-v", "-x"}, true, "illegal option -- x"},
            {{"-v", "-i"}, true, "option requires an argument -- i"},
            {{"-2", "1", "-1", "1"}, false, "illegal option -- 2"},
        };
        for (const Case& c : cases) {
            Result r = run(p.path, p.path, c.words);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, c.banner_out ? banner : "");
            EXPECT_EQ(r.err, base + ": " + c.diagnostic + "\n" + (c.banner_out ? "" : banner) +
                                 usage_text(p.path, p.tolerance));
        }
        // Only argv[0] changes here, the file run is the same: the diagnostic and usage follow the
        // invocation, while the banner keeps the program's name.
        Result r = run(p.path, "tile", {"-t", "0.5"});
        if (p.tolerance) {
            EXPECT_EQ(r.status, 0);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "tile: illegal option -- t\n" + banner + usage_text("tile", false));
            EXPECT_NE(r.err.find("\n            [-c colormap]\n"), std::string::npos);
        }
    }
}

} // namespace
