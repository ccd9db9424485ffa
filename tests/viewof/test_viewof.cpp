// viewof against the shell: for command lines of both viewers and click
// sequences, the printed line holds the View that the shell holds after the
// same clicks, bit for bit, and reads back to it through the viewer's own
// start-up. The tool runs as a built program; the shell runs in-process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/screen.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/host/vpc_record.h"
#include "platform/host/vpc_session.h"
#include "platform/host/vpc_words.h"
#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_machine.h"
#include "programs/tileview.h"
#include "programs/traceview.h"
#include "shell/colours.h"
#include "shell/state.h"
#include "tests/support/exit_trap.h"
#include "tests/support/view_kept.h"
#include "view/deep_view.h"

namespace {

struct Ran {
    std::string out, err;
    int status;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Every test works in one fresh folder, which also holds colour maps with
// names a shell must have quoted.
const std::string& folder()
{
    static std::string dir = [] {
        // Outlives the string, for the clean-up at exit.
        static char name[] = "/tmp/test_viewof.XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        EXPECT_EQ(chdir(name), 0);
        std::string map = slurp(MAPS_DIR "/fire.map");
        write_file("--", map);
        write_file("my map's \xc3\xa9t\xc3\xa9.map", map);
        write_file("fire\t\x1b.map\n", map);
        std::atexit([] { std::filesystem::remove_all(name); });
        return std::string(name);
    }();
    return dir;
}

Ran run_viewof(const std::string& file, const std::string& redirect = "")
{
    std::string out = folder() + "/out", err = folder() + "/err";
    std::string command =
        std::string(VIEWOF_PATH) + " '" + file + "' >'" + out + "' 2>'" + err + "' " + redirect;
    int status = std::system(command.c_str());
    return {slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The words of a line as the POSIX shell reads them, each ended by a NUL.
std::vector<std::string> shell_words(const std::string& line)
{
    write_file(folder() + "/line", line);
    std::string command = "sh -c 'eval \"set -- $(cat line)\"; printf \"%s\\0\" \"$@\"' >words";
    EXPECT_EQ(std::system(command.c_str()), 0) << line;
    std::vector<std::string> words;
    std::ifstream in(folder() + "/words", std::ios::binary);
    for (std::string w; std::getline(in, w, '\0');)
        words.push_back(w);
    return words;
}

bool plain(const std::string& w)
{
    for (char c : w)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("_./:=+,%@-", c))
            return false;
    return !w.empty();
}

// Plain words stay plain unless all are quoted, which a shell reads alike.
// A word with a control character takes the recorder's own form.
std::string quoted(const std::string& w, bool always)
{
    if (plain(w) && !always)
        return w;
    for (unsigned char c : w)
        if (c < 0x20 || c == 0x7F)
            return vpc_shell_word(w);
    std::string q = "'";
    for (char c : w)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

uint64_t bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

void no_op() {}

struct Settings {
    View view;
    int mode, iter;
    bool verbose;
    std::string colormap;
};

Settings settings_now()
{
    return {view, vbe_mode, max_iter, verbose, colormap_name ? colormap_name : "(none)"};
}

std::vector<char*> argv_of(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// The shell's own start-up and render cycle with the real record's reading;
// only the renderer stands aside. It ends when the clicks are used up.
Settings shell_after(const Program& real, std::vector<std::string> words,
                     const std::vector<VpcMouseEvent>& clicks, bool lfb)
{
    Program stand_in = real;
    stand_in.setup = no_op;
    stand_in.render = no_op;
    screen_release();
    VpcConfig config;
    config.lfb_offered = lfb;
    vpc_machine_reset(config);
    vpc_session_reset();
    vpc_set_exit_hook(exit_hook);
    for (const VpcMouseEvent& e : clicks)
        vpc_mouse_push(e);
    std::vector<char*> argv = argv_of(words);
    exit_status = -1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (setjmp(exit_jump) == 0)
        shell_run(stand_in, int(words.size()), argv.data());
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_status, 0) << err;
    return settings_now();
}

Settings read_back(const Program& real, std::vector<std::string> words)
{
    std::vector<char*> argv = argv_of(words);
    testing::internal::CaptureStdout();
    shell_parse_command_line(real, int(words.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return settings_now();
}

void expect_same_view(const View& a, const View& b, const std::string& what)
{
    EXPECT_EQ(bits(a.minr), bits(b.minr)) << what;
    EXPECT_EQ(bits(a.maxr), bits(b.maxr)) << what;
    EXPECT_EQ(bits(a.neg_maxi), bits(b.neg_maxi)) << what;
    EXPECT_EQ(bits(a.neg_mini), bits(b.neg_mini)) << what;
}

struct Sequence {
    const char* name;
    std::vector<VpcMouseEvent> (*make)(int w, int h);
};

const Sequence sequences[] = {
    {"none", [](int, int) { return std::vector<VpcMouseEvent>{}; }},
    {"arrows, a click between",
     [](int w, int h) {
         return std::vector<VpcMouseEvent>{
             {0, 0, 0, bios_key_right},    {0, 0, 0, bios_key_down},
             {0, 0, 0, bios_key_down},     {1, uint16_t(w / 3), uint16_t(h / 5)},
             {0, 0, 0, bios_key_left},     {0, 0, 0, bios_key_up},
             {0, 0, 0, bios_key_backspace}};
     }},
    {"in",
     [](int w, int h) {
         return std::vector<VpcMouseEvent>{{1, uint16_t(w / 3), uint16_t(h / 5)}};
     }},
    {"out",
     [](int w, int) {
         return std::vector<VpcMouseEvent>{{2, uint16_t(w - 1), 0}};
     }},
    {"corners",
     [](int w, int h) {
         return std::vector<VpcMouseEvent>{{1, 0, 0},
                                           {0, 3, 3}, // no button: no zoom
                                           {1, uint16_t(w - 1), uint16_t(h - 1)},
                                           {2, 0, uint16_t(h - 1)},
                                           {3, uint16_t(w / 2), uint16_t(h / 2)}, // both: in
                                           {2, uint16_t(w - 1), 0}};
     }},
    {"60 in, 60 out",
     [](int w, int h) {
         std::vector<VpcMouseEvent> clicks;
         for (int button : {1, 2})
             for (int k = 0; k < 60; k++)
                 clicks.push_back({uint16_t(button), uint16_t(k * 37 % w), uint16_t(k * 23 % h)});
         return clicks;
     }},
    // Keys act through the shell's own history and limit.
    {"back, forward, home",
     [](int w, int h) {
         return std::vector<VpcMouseEvent>{{1, uint16_t(w / 3), uint16_t(h / 5)},
                                           {2, uint16_t(w - 1), 0},
                                           {1, 7, uint16_t(h - 2)},
                                           {0, 0, 0, bios_key_backspace},
                                           {0, 0, 0, bios_key_backspace},
                                           {0, 0, 0, bios_key_shift_backspace},
                                           {0, 0, 0, bios_key_home},
                                           {0, 0, 0, bios_key_backspace},
                                           {1, uint16_t(w / 2), 1},
                                           {0, 0, 0, bios_key_shift_backspace}};
     }},
    {"limit keys",
     [](int w, int) {
         return std::vector<VpcMouseEvent>{{0, 0, 0, bios_key_plus},
                                           {1, uint16_t(w / 4), 3},
                                           {0, 0, 0, bios_key_plus},
                                           {0, 0, 0, bios_key_minus},
                                           {0, 0, 0, bios_key_plus}};
     }},
    {"plus then minus",
     [](int, int) {
         return std::vector<VpcMouseEvent>{{0, 0, 0, bios_key_plus}, {0, 0, 0, bios_key_minus}};
     }},
};

std::string script_line(const VpcMouseEvent& e)
{
    if (e.key)
        return std::string("key ") + vpc_key_name(e.key) + "\n";
    const char* names[] = {"move", "left", "right", "both"};
    return std::string(names[e.buttons]) + " " + std::to_string(e.x) + " " + std::to_string(e.y) + "\n";
}

struct CommandLine {
    std::string invocation;
    std::vector<std::string> args;
    size_t options; // how many of the args are options
    bool lfb;
};

void check_against_the_shell(const Program& program, const std::vector<CommandLine>& lines)
{
    bool quote_all = false;
    for (const CommandLine& c : lines) {
        std::vector<std::string> words{c.invocation};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::string first = "#";
        if (!c.lfb)
            first += " VPC_LFB=0";
        for (const std::string& w : words) {
            first += ' ';
            first += quoted(w, quote_all);
        }
        quote_all = !quote_all;
        Settings start = read_back(program, words);
        int w = 0, h = 0;
        for (const ScreenModeSize& m : screen_mode_sizes)
            if (m.mode == start.mode)
                w = m.width, h = m.height;
        ASSERT_GT(w, 0) << first;

        for (const Sequence& s : sequences) {
            std::string what = first + " | " + s.name;
            std::vector<VpcMouseEvent> clicks = s.make(w, h);
            std::string recording = first + "\n";
            for (const VpcMouseEvent& e : clicks)
                recording += script_line(e);
            recording += std::string(vpc_record_end) + "\n";
            write_file(folder() + "/recording", recording);
            Ran r = run_viewof(folder() + "/recording");
            ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
            EXPECT_EQ(r.err, "") << what;

            Settings shell = shell_after(program, words, clicks, c.lfb);
            std::vector<std::string> printed = shell_words(r.out);
            // A limit changed with + and - follows the options as one more -i.
            bool new_limit = shell.iter != start.iter;
            ASSERT_EQ(printed.size(), 1 + c.options + (new_limit ? 2 : 0) + 5) << what << "\n"
                                                                               << r.out;
            std::vector<std::string> expected(words.begin(), words.begin() + 1 + long(c.options));
            if (new_limit) {
                expected.push_back("-i");
                expected.push_back(std::to_string(shell.iter));
            }
            expected.push_back("--");
            EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.end() - 4), expected) << what;
            double numbers[4] = {shell.view.minr, shell.view.maxr, -shell.view.neg_mini,
                                 -shell.view.neg_maxi};
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(bits(std::strtod(printed[printed.size() - 4 + k].c_str(), nullptr)), bits(numbers[k]))
                    << what << "\n"
                    << r.out;

            Settings back = read_back(program, printed);
            expect_same_view(back.view, shell.view, what);
            EXPECT_EQ(back.mode, start.mode) << what;
            EXPECT_EQ(back.iter, shell.iter) << what;
            EXPECT_EQ(back.verbose, start.verbose) << what;
            EXPECT_EQ(back.colormap, start.colormap) << what;
        }
    }
}

// Both viewers' command lines: defaults, modes, a window, hostile numbers,
// getopt's corners, and words that only a quoted line carries.
std::vector<CommandLine> common_lines(const char* name)
{
    std::string path = std::string("/opt/viewers/") + name;
    std::string odd = std::string("./odd dir/") + name;
    return {
        {name, {}, 0, true},
        {name, {"-m", "2"}, 2, false},
        {path, {"-m3", "-i", "50"}, 3, true},
        {name, {"-v", "--", "-2", "1", "-1.2", "1.2"}, 1, true},
        {name, {"--", "nan", "nan", "nan", "nan"}, 0, true},
        {name, {"--", "-inf", "inf", "-inf", "inf"}, 0, false},
        {name, {"1e308", "1e308"}, 0, true},
        {name, {"--", "1", "-2", "1.5", "-1.5"}, 0, true},
        {name, {"--", "-0.75", "-0.75", "0.1", "0.1"}, 0, true},
        {name, {"--", "-0", "0x1p-1074", "abc", "1e-320", "7"}, 0, true},
        {name, {"-vi500", "-m", "2", "-m", "4", "0.25"}, 5, true},
        {name, {"-c", "--", "--", "-1"}, 2, true},
        {name, {"-", "1"}, 0, true},
        {odd, {"-c", "my map's \xc3\xa9t\xc3\xa9.map", "-i", " 300"}, 4, false},
        // Bytes that a line cannot carry: a newline (a click injected, one at
        // the end), a tab, an escape.
        {"./new\nline/" + std::string(name),
         {"-c", "x\nleft 1 1", "-c", "fire\t\x1b.map\n", "-i", "300"},
         6,
         true},
    };
}

TEST(Viewof, TileviewMatchesTheShell)
{
    std::vector<CommandLine> lines = common_lines("tileview");
    lines.push_back({"tileview", {"-t", "0.5", "-m", "3", "-t1e-3"}, 5, true});
    check_against_the_shell(tileview_program, lines);
}

TEST(Viewof, TraceviewMatchesTheShell)
{
    check_against_the_shell(traceview_program, common_lines("traceview"));
}

// What a person may hand the tool instead of a recording: one line on
// standard error saying what is wrong, status 1, nothing on standard output.
TEST(Viewof, RefusesWhatIsNotARecording)
{
    struct Case {
        const char* text; // nullptr: the file is the path itself
        const char* path;
        const char* error;
    } cases[] = {
        {nullptr, "/nonexistent/clicks", "viewof: /nonexistent/clicks: No such file or directory\n"},
        {nullptr, "/tmp", "viewof: /tmp:1: read error: Is a directory\n"},
        {nullptr, "/dev/zero", "viewof: /dev/zero:1: line longer than 16 MiB\n"},
        {"", "", ":1: not a recording: its first line is \"# \" and the command line\n"},
        {"left 1 1\n", "", ":1: not a recording: its first line is \"# \" and the command line\n"},
        {"#tileview\n", "", ":1: not a recording: its first line is \"# \" and the command line\n"},
        {"# VPC_LFB=0\n", "", ":1: the recorded program is neither tileview nor traceview\n"},
        {"# VPC_LFB=0 xterm -e tileview\n", "",
         ":1: the recorded program is neither tileview nor traceview\n"},
        {"# tileview.exe\n", "", ":1: the recorded program is neither tileview nor traceview\n"},
        {"# tileview -c 'fire.map\n", "", ":1: a quote is not closed\n"},
        {"# tileview -c $HOME/fire.map\n", "",
         ":1: a shell reads the character at 13 otherwise: it must be quoted\n"},
        {"# tileview -c\tx\n", "", ":1: a shell reads the character at 12 otherwise: it must be quoted\n"},
        {"# traceview\nleft 1 1\n\njump 2 2\n", "",
         ":4: unknown event (expected left, right, both, shift+left, move, wheel, key or stop)\n"},
        {"# traceview\nleft 1\n", "", ":2: expected two numbers X Y after the event\n"},
        {"# traceview -m 2\nleft 799 599\nright 800 10\n", "",
         ":3: the click lies off the 800 x 600 screen\n"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        if (c.text) {
            path = folder() + "/not-a-recording";
            write_file(path, c.text);
        }
        Ran r = run_viewof(path);
        std::string error = c.text ? "viewof: " + path + c.error : c.error;
        EXPECT_EQ(r.status, 1) << path << ": " << (c.text ? c.text : "");
        EXPECT_EQ(r.out, "") << path;
        EXPECT_EQ(r.err, error) << (c.text ? c.text : "");
    }
}

// The recorded command line is the viewer's, read by the viewer's own
// start-up: a bad option gets its diagnostic and usage; -v's banner never
// reaches the printed line; a CRLF recording reads as the same lines; a word
// with a NUL, which no viewer can be given, is refused.
TEST(Viewof, RecordedCommandLineAsTheViewerReadsIt)
{
    std::string path = folder() + "/recording";
    write_file(path, "# ./tileview -v -x\nleft 1 1\n");
    Ran r = run_viewof(path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tileview: illegal option -- x\nUsage: ./tileview [-v]\n", 0), 0u) << r.err;

    write_file(path, "# traceview -v -m 2 -- -2 1 -1.5 1.5\r\nright 400 300\r\n");
    r = run_viewof(path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "traceview -v -m 2 -- -3.5 2.5 -3 3\n");

    r = run_viewof(path, ">&-");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("viewof: " + path + ": standard output: "), std::string::npos) << r.err;

    write_file(path, std::string("# tileview -c a\0b\n", 18));
    r = run_viewof(path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "viewof: " + path + ":1: a command line holds no NUL character\n");

    std::string command = std::string(VIEWOF_PATH) + " 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << "no file named";
}

// A recording without its closing line was cut short: viewof says so in one
// line and prints the view after its last whole click; a last line without
// its newline is not whole (a click cut at "left 221 4" is no click). A line
// after the closing line is not one recording.
TEST(Viewof, SaysWhenARecordingEndedEarly)
{
    const std::string end = std::string(vpc_record_end), first = "# traceview -m 2\n";
    const std::string after_right = "traceview -m 2 -- -4.5 3.5 -3 3\n",
                      at_start = "traceview -m 2 -- -2.5 1.5 -1.5 1.5\n";
    const std::string early = ": the recording ended early (it has no closing line); this is the view ";
    const struct {
        const char* what;
        std::string text, out, err; // err after "viewof: PATH"
        int status;
    } cases[] = {
        {"closed", first + "right 400 300\n" + end + "\n", after_right, "", 0},
        {"closed, no last newline", first + "right 400 300\n" + end, after_right, "", 0},
        {"closed, CRLF", "# traceview -m 2\r\nright 400 300\r\n" + end + "\r\n", after_right, "", 0},
        {"no closing line", first + "right 400 300\n", after_right,
         early + "after its last whole click or key (line 2)\n", 0},
        {"a move after the click", first + "right 400 300\nmove 1 1\n", after_right,
         early + "after its last whole click or key (line 2)\n", 0},
        {"a click cut short", first + "right 400 300\nleft 221 4", after_right,
         early + "after its last whole click or key (line 2)\n", 0},
        {"a key last", first + "right 400 300\nkey home\nmove 1 1\n", at_start,
         early + "after its last whole click or key (line 3)\n", 0},
        {"no click", first, at_start, early + "before any click or key\n", 0},
        {"a line after the end", first + end + "\nleft 1 1\n", "",
         ":3: a line after the recording's closing line\n", 1},
        {"a first line cut short", "# traceview -m 2", "",
         ":1: the recording ends inside its first line\n", 1},
    };
    std::string path = folder() + "/recording";
    for (const auto& c : cases) {
        write_file(path, c.text);
        Ran r = run_viewof(path);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "viewof: " + path + c.err) << c.what;
    }
}

// Windows the session drew on doubles or refused: past the deepest zoom, or
// without the memory for their reference orbit, which only the record's
// notes tell (this host's memory decides nothing here).
TEST(Viewof, FollowsTheWindowsTheSessionRefused)
{
    const std::string end = std::string(vpc_record_end) + "\n", path = folder() + "/recording";
    const std::string deep = "-- -0.75 -0.7499999999999999965 0.1 0.10000000000000000026\n";
    // 2^-40 wide: on doubles, and the next zoom in goes deep.
    const std::string edge =
        "# traceview -i 3000000 -- -0.75 -0.749999999999090505 0.1 0.1000000000006821\n";
    const std::string on_doubles = "; the session drew it on doubles\n";
    const struct {
        const char* what;
        std::string text, out, err; // err after "viewof: PATH:1: "
    } cases[] = {
        {"past the deepest zoom", "# traceview -- 0 1e-120500 0 7.5e-120501\nleft 320 240\n" + end,
         "traceview -- 0 0 -0 -0\n",
         "the window is narrower than the deepest zoom supported (a pixel of 2^-400000)" + on_doubles},
        {"the window without memory", "# traceview -i 3000000 " + deep + "# memory refused zoom 0\n" + end,
         "traceview -i 3000000 -- -0.75 -0.75 0.10000000000000001 0.10000000000000001\n",
         "the window is refused: the recorded session had no memory for its reference orbit" + on_doubles},
        {"a click without memory, then one out",
         edge + "left 100 100\n# memory refused zoom 1\nright 5 470\n" + end,
         "traceview -i 3000000 -- -0.74999999999955946 -0.74999999999774047 0.10000000000031263 "
         "0.10000000000167682\n",
         ""},
        {"the same click out alone", edge + "right 5 470\n" + end,
         "traceview -i 3000000 -- -0.74999999999955946 -0.74999999999774047 0.10000000000031263 "
         "0.10000000000167682\n",
         ""},
    };
    for (const auto& c : cases) {
        write_file(path, c.text);
        Ran r = run_viewof(path);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "viewof: " + path + ":1: " + c.err) << c.what;
    }
    // Without its note the click zooms in, and the click out comes back elsewhere.
    write_file(path, edge + "left 100 100\nright 5 470\n" + end);
    EXPECT_NE(run_viewof(path).out, cases[3].out);
}

// A long session at depth, as a person's F12 file holds it: down to 2^-1003
// with a high limit, going in and out all the way. viewof replays it by the
// window's arithmetic (no orbit at 160,000 iterations per click), its line
// opens the window the render cycle reached, and its numbers stay as long as
// the window needs, however often the session went in and out.
TEST(Viewof, ALongDeepSession)
{
    const ViewKept kept;
    std::vector<VpcMouseEvent> clicks;
    unsigned seed = 7;
    auto near_centre = [&](int half, int n) {
        seed = seed * 1103515245u + 12345u;
        return uint16_t(half + int((seed >> 8) % unsigned(2 * n + 1)) - n);
    };
    for (int k = 0; k < 1003; k++) {
        clicks.push_back({1, near_centre(320, 40), near_centre(240, 30)});
        if (k % 3 == 0) {
            clicks.push_back({1, near_centre(320, 300), near_centre(240, 220)});
            clicks.push_back({2, near_centre(320, 300), near_centre(240, 220)});
        }
    }
    std::string recording = "# traceview -i 160000\n";
    for (const VpcMouseEvent& e : clicks)
        recording += script_line(e);
    recording += std::string(vpc_record_end) + "\n";
    write_file(folder() + "/deep-recording", recording);
    Ran r = run_viewof(folder() + "/deep-recording");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> printed = shell_words(r.out);
    ASSERT_EQ(printed.size(), 8u) << r.out;
    EXPECT_EQ(printed[1], "-i");
    // A window 2^-1003 wide takes some 1,300 bits: about 390 digits a bound
    // (each zoom out once added 64 bits to them).
    for (size_t k = 4; k < 8; k++)
        EXPECT_LT(printed[k].size(), 450u) << printed[k];

    // The render cycle's own window after the same clicks; the limit does
    // not move a window, so a low one keeps the orbits quick.
    shell_after(traceview_program, {"traceview", "-i", "100"}, clicks, true);
    ASSERT_TRUE(view_deep);
    const DeepView shell = deep_view;
    read_back(traceview_program, printed);
    ASSERT_TRUE(view_deep);
    EXPECT_TRUE(mpfr_equal_p(deep_view.minr.get(), shell.minr.get()));
    EXPECT_TRUE(mpfr_equal_p(deep_view.maxr.get(), shell.maxr.get()));
    EXPECT_TRUE(mpfr_equal_p(deep_view.neg_maxi.get(), shell.neg_maxi.get()));
    EXPECT_TRUE(mpfr_equal_p(deep_view.neg_mini.get(), shell.neg_mini.get()));
    EXPECT_LT(deep_view_log2_width(), -990);
}

} // namespace

namespace {

// A recording of Shift+clicks down past 2^-1000 with a high limit, and the
// same session with each Shift+click written as the four clicks it is: the
// lines agree, and both come back as fast as the clicks alone (the windows
// between a dive's zooms need no orbit; before, each dive took three).
TEST(Viewof, ALongRecordingOfShiftClicks)
{
    const ViewKept kept;
    std::string dives = "# tileview -i 320000\n", clicks = dives;
    unsigned seed = 11;
    auto near = [&](int half, int n) {
        seed = seed * 1103515245u + 12345u;
        return half + int((seed >> 8) % unsigned(2 * n + 1)) - n;
    };
    for (int k = 0; k < 750; k++) {
        const int x = near(320, 60), y = near(240, 40);
        const std::string at = std::to_string(x) + " " + std::to_string(y) + "\n";
        dives += "shift+left " + at;
        clicks += "left " + at + "left 320 240\nleft 320 240\nleft 320 240\n";
        // Out again now and then, so that the session stays past doubles.
        if (k % 2 == 1) {
            const std::string out = "right " + std::to_string(near(320, 200)) + " " +
                                    std::to_string(near(240, 150)) + "\n";
            dives += out + out + out;
            clicks += out + out + out;
        }
    }
    dives += std::string(vpc_record_end) + "\n";
    clicks += std::string(vpc_record_end) + "\n";
    write_file(folder() + "/dives", dives);
    write_file(folder() + "/dives-as-clicks", clicks);
    const Ran d = run_viewof(folder() + "/dives"), c = run_viewof(folder() + "/dives-as-clicks");
    ASSERT_EQ(d.status, 0) << d.err;
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(d.out, c.out);
    std::vector<std::string> printed = shell_words(d.out);
    ASSERT_EQ(printed.size(), 8u) << d.out;
    read_back(tileview_program, printed);
    EXPECT_TRUE(view_deep);
    EXPECT_LT(deep_view_log2_width(), -600);
}

} // namespace

namespace {

// The colours key's map and the colours' density and offset, typed during a
// session: viewof's line carries what changed since the options, and read
// back it opens the same colours.
TEST(Viewof, TheLineCarriesTheColours)
{
    const ViewKept kept;
    const std::string map0 = colours_map(0), map1 = colours_map(1);
    const std::string around = std::to_string(colours_map_count() + 1);
    const struct {
        const char* what;
        std::string first, keys, tail;
        int density, offset;
        std::string colormap;
    } cases[] = {
        {"a map, a density and an offset", "traceview -i 300",
         "key colours\nkey density\nkey density\nkey offset\n", " -c " + map0 + " -d 2 -o 15", 2,
         15, map0},
        {"the options' density kept, their offset gone round", "tileview -d 3 -o 30",
         "key offset 16\n", " -o 15", 3, 15, "(none)"},
        {"round the maps to the options' own", "traceview -c fire.map",
         "key colours " + around + "\n", "", 0, 0, "fire.map"},
        {"two maps on", "traceview", "key colours 2\n", " -c " + map1, 0, 0, map1},
    };
    for (const auto& c : cases) {
        write_file(folder() + "/look", "# " + c.first + "\n" + c.keys + vpc_record_end + "\n");
        const Ran r = run_viewof(folder() + "/look");
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::string head = c.first + c.tail + " -- ";
        EXPECT_EQ(r.out.substr(0, head.size()), head) << c.what;
        const Program& program = c.first[1] == 'i' ? tileview_program : traceview_program;
        const Settings s = read_back(program, shell_words(r.out));
        EXPECT_EQ(shade.density, c.density) << c.what;
        EXPECT_EQ(shade.offset, c.offset) << c.what;
        EXPECT_EQ(s.colormap, c.colormap) << c.what;
    }
    shade = Shade{};
}

} // namespace
