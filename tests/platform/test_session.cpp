// The session record: the command line as a shell reads it back, VPC_RECORD's
// lines as the polls report them and what it refuses to write into, the zoom
// depth, and F12's numbering and timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/vpc_record.h"
#include "platform/host/vpc_session.h"
#include "platform/host/vpc_words.h"
#include "platform/machine/vpc_internal.h"
#include "platform/machine/vpc_keyboard.h"
#include "platform/machine/vpc_script.h"
#include "tests/support/exit_trap.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path)
{
    struct stat s;
    return lstat(path.c_str(), &s) == 0;
}

void mouse(uint32_t ax, uint32_t cx = 0, uint32_t dx = 0)
{
    RealModeRegs r{};
    r.eax = ax, r.ecx = cx, r.edx = dx;
    dpmi_real_mode_int(0x33, &r);
}

// What /bin/sh prints for a line of its input.
std::string shell_output(const std::string& dir, const std::string& line)
{
    std::string script = dir + "/line.sh";
    std::ofstream(script, std::ios::binary) << line << "\n";
    std::FILE* sh = popen(("/bin/sh " + script).c_str(), "r");
    EXPECT_TRUE(sh);
    std::string out;
    for (int c; sh && (c = std::fgetc(sh)) != EOF;)
        out += char(c);
    EXPECT_EQ(sh ? pclose(sh) : -1, 0) << line;
    return out;
}

std::string all_bytes()
{
    std::string bytes;
    for (int c = 1; c < 256; c++)
        bytes += char(c);
    return bytes;
}

// Each word as written, read back by the shell and by the splitter, and the
// line that carries them all pasted into /bin/sh: the same words again. A
// word with a byte that a line cannot carry, or a terminal would act on,
// stays on one line and reads back the same, trailing newlines included.
TEST(Session, CommandLinePastesIntoAShellWordForWord)
{
    const struct {
        const char* what;
        std::string word, written; // written empty: not compared
    } words[] = {
        {"a path", "maps/fire.map", "maps/fire.map"},
        {"a number", "-1.25e-3", "-1.25e-3"},
        {"every plain mark", "a=b,c:d+e%f@g_h", "a=b,c:d+e%f@g_h"},
        {"empty", "", "''"},
        {"a blank", "two words", "'two words'"},
        {"a quote", "it's", "'it'\\''s'"},
        {"a variable", "$HOME", "'$HOME'"},
        {"a wildcard", "*", "'*'"},
        {"double quotes", "\"q\"", "'\"q\"'"},
        {"UTF-8", "caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"two quotes", "''", "''\\'''\\'''"},
        {"a newline", "fire\n.map", "\"$(printf 'fire\\012.map')\""},
        {"a click injected", "x\nleft 1 1", "\"$(printf 'x\\012left 1 1')\""},
        {"a trailing newline", "a\n", "\"$(printf 'a')${IFS#??}\""},
        {"newlines only", "\n\n", "\"${IFS#??}${IFS#??}\""},
        {"a tab", "tab\there", "\"$(printf 'tab\\011here')\""},
        {"a carriage return", "a\rb", "\"$(printf 'a\\015b')\""},
        {"an escape and DEL", "\x1b[2J\x7f", "\"$(printf '\\033[2J\\177')\""},
        {"printf's own marks", "%d \\n '\nx", "\"$(printf '%%d \\\\n '\\''\\012x')\""},
        {"a digit after an escape",
         "\x01"
         "7",
         "\"$(printf '\\0017')\""},
        {"every byte", all_bytes(), ""},
    };
    char dir[] = "/tmp/vpc-words-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::vector<std::string> argv_text = {"printf", "[%s]"};
    std::string expected;
    for (const auto& w : words) {
        std::string written = vpc_shell_word(w.word);
        if (!w.written.empty()) {
            EXPECT_EQ(written, w.written) << w.what;
        }
        EXPECT_EQ(written.find_first_of("\n\r"), std::string::npos) << w.what;
        std::vector<std::string> back;
        std::string error;
        EXPECT_TRUE(vpc_shell_split(written, &back, &error)) << w.what << ": " << error;
        EXPECT_EQ(back, std::vector<std::string>{w.word}) << w.what;
        EXPECT_EQ(shell_output(dir, "printf '[%s]' " + written), "[" + w.word + "]") << w.what;
        argv_text.push_back(w.word);
        expected += "[" + w.word + "]";
    }
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    std::string line = vpc_command_comment({}, int(argv.size()), argv.data());
    ASSERT_EQ(line.substr(0, 2), "# ");
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(shell_output(dir, line.substr(2, line.size() - 3)), expected);
    std::vector<std::string> back;
    std::string error;
    EXPECT_TRUE(vpc_shell_split(line.substr(2, line.size() - 3), &back, &error)) << error;
    EXPECT_EQ(back, argv_text);
    ASSERT_EQ(std::system((std::string("rm -rf ") + dir).c_str()), 0);

    std::string a[] = {"build/programs/tileview",
                       "-m",
                       "2",
                       "-c",
                       "maps/fire.map",
                       "--",
                       "-2",
                       "1",
                       "-1.2",
                       "1.2"};
    char* args[10];
    for (int i = 0; i < 10; i++)
        args[i] = a[i].data();
    EXPECT_EQ(vpc_command_comment({"VPC_LFB=0"}, 10, args),
              "# VPC_LFB=0 build/programs/tileview -m 2 -c maps/fire.map -- -2 1 -1.2 1.2\n");
}

// What the splitter refuses: what a shell would read otherwise, and forms
// in double quotes that the writer never makes.
TEST(Session, SplitRefusesWhatAShellReadsOtherwise)
{
    const std::string at1 = "a shell reads the character at 1 otherwise: ";
    const std::string only = "double quotes hold only \"$(printf 'FORMAT')\" and newlines as ${IFS#??}";
    const std::string format = "printf reads its format otherwise: write \\\\ and %% for \\ and %";
    const struct {
        const char* line;
        std::string error;
    } cases[] = {
        {"a $HOME", "a shell reads the character at 3 otherwise: it must be quoted"},
        {"a 'b", "a quote is not closed"},
        {"a\\", "a shell reads the character at 2 otherwise: it must be quoted"},
        {"\"$(rm -rf x)\"", at1 + only},
        {"\"$(printf 'a' x)\"", at1 + "only \"$(printf 'FORMAT')\" holds a command"},
        {"\"$HOME\"", at1 + only},
        {"\"$(printf 'a')", at1 + only},
        {"\"$(printf '%s')\"", at1 + format},
        {"\"$(printf '\\n')\"", at1 + format},
        {"\"$(printf '\\000')\"", "a command line holds no NUL character"},
        {"\"$(printf '\\777')\"", at1 + "printf's \\777 is no byte"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(vpc_shell_split(c.line, &words, &error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(vpc_shell_split("  a  'b'c\\ d \"${IFS#??}\" ''", &words, &error)) << error;
    EXPECT_EQ(words, (std::vector<std::string>{"a", "bc d", "\n", ""}));
}

class SessionFiles : public ::testing::Test {
  protected:
    char dir[32] = "/tmp/vpc-session-XXXXXX";
    void SetUp() override
    {
        std::strcpy(dir, "/tmp/vpc-session-XXXXXX");
        ASSERT_TRUE(mkdtemp(dir));
        boot();
    }
    void TearDown() override
    {
        vpc_machine_reset(VpcConfig{});
        vpc_session_reset();
        std::string rm = std::string("rm -rf ") + dir;
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }
    // A fresh run in the same folder, in mode 101h with the driver reset.
    void boot()
    {
        VpcConfig config;
        config.program_name = "demo";
        vpc_machine_reset(config);
        vpc_session_reset();
        vpc_set_exit_hook(exit_hook);
        vpc_set_screen_dir(dir);
        vpc_session_set_command("# demo -m 1\n");
        RealModeRegs r{};
        r.eax = 0x4F02, r.ebx = 0x4101;
        dpmi_real_mode_int(0x10, &r);
        mouse(0);
    }
    std::string path(const char* name) { return std::string(dir) + "/" + name; }
    void poll(uint16_t buttons, uint16_t x, uint16_t y)
    {
        vpc_mouse_push({buttons, x, y});
        mouse(3);
    }
    // Polls with these clicks ("left X Y\n", ...) until one ends the run:
    // its status, or -1.
    int polls_until_exit(const std::vector<std::string>& clicks)
    {
        exit_status = -1;
        if (setjmp(exit_jump) == 0)
            for (const std::string& c : clicks) {
                unsigned x = 0, y = 0;
                char button[8] = {};
                std::sscanf(c.c_str(), "%7s %u %u", button, &x, &y);
                poll(button[0] == 'l' ? 1 : 2, uint16_t(x), uint16_t(y));
            }
        return exit_status;
    }
};

TEST_F(SessionFiles, RecordHasTheCommandAndEveryReportedButtonAsItHappens)
{
    std::string record = path("tour.txt"), error;
    ASSERT_TRUE(vpc_session_record_to(record.c_str(), nullptr, &error)) << error;
    EXPECT_EQ(read_file(record), "# demo -m 1\n");
    poll(1, 320, 240);
    EXPECT_EQ(read_file(record), "# demo -m 1\nleft 320 240\n"); // on disk before the next poll
    poll(0, 10, 10);  // no button: nothing in the picture changes
    poll(2, 9999, 7); // the driver's range holds the position
    poll(3, 5, 6);    // both count as left
    poll(1, 1, 1);
    EXPECT_EQ(read_file(record), "# demo -m 1\nleft 320 240\nright 639 7\nleft 5 6\nleft 1 1\n");

    // The end of the run closes it with a comment line, once.
    EXPECT_TRUE(vpc_record_close());
    EXPECT_TRUE(vpc_record_close());
    std::string text = read_file(record);
    EXPECT_EQ(text, "# demo -m 1\nleft 320 240\nright 639 7\nleft 5 6\nleft 1 1\n" +
                        std::string(vpc_record_end) + "\n");

    // Read back as a mouse script, it is what the driver reported.
    std::vector<VpcMouseEvent> events;
    ASSERT_TRUE(vpc_parse_mouse_script(text.data(), text.size(), "tour.txt", &events, &error)) << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].buttons, 2);
    EXPECT_EQ(events[1].x, 639);
}

// What VPC_RECORD must not write into is refused before a byte of it
// changes: the mouse script by any of its names, a file that another session
// holds, a FIFO nobody reads (at once, not after waiting for a reader).
TEST_F(SessionFiles, RecordRefusesWhatItWouldDestroyOrWaitFor)
{
    std::string script = path("script"), locked = path("locked"), fifo = path("fifo");
    std::ofstream(script) << "left 1 1\n# keep me\n";
    std::ofstream(locked) << "another session's\n";
    ASSERT_EQ(link(script.c_str(), path("hard link").c_str()), 0);
    ASSERT_EQ(symlink(script.c_str(), path("symbolic link").c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    int holder = open(locked.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    struct stat mouse;
    ASSERT_EQ(stat(script.c_str(), &mouse), 0);

    const struct {
        const char* what;
        std::string path;
        const char* error;
    } cases[] = {
        {"the script", script, "it is the mouse script (VPC_MOUSE); the recording would destroy it"},
        {"a hard link to it", path("hard link"),
         "it is the mouse script (VPC_MOUSE); the recording would destroy it"},
        {"a link to it", path("symbolic link"),
         "it is the mouse script (VPC_MOUSE); the recording would destroy it"},
        {"a live session's", locked, "another session is recording into it"},
        {"a FIFO without a reader", fifo, "No such device or address (no process reads the FIFO)"},
        {"a full device", "/dev/full", "No space left on device"},
        {"no folder", path("no/such/folder"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(vpc_session_record_to(c.path.c_str(), &mouse, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_EQ(read_file(script), "left 1 1\n# keep me\n");
    EXPECT_EQ(read_file(locked), "another session's\n");

    // Once the other session is gone the file is emptied as a shell's > does;
    // a FIFO with a reader takes the session.
    close(holder);
    std::string error;
    ASSERT_TRUE(vpc_session_record_to(locked.c_str(), &mouse, &error)) << error;
    EXPECT_EQ(read_file(locked), "# demo -m 1\n");
    int second = open(locked.c_str(), O_RDONLY);
    EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0) << "a second session could record into it";
    close(second);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(vpc_session_record_to(fifo.c_str(), &mouse, &error)) << error;
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), 12);
    EXPECT_STREQ(got, "# demo -m 1\n");
    close(reader);
}

// A full disk as this process can tell it, the file size limit at every
// byte around the lines' ends: whatever the limit, the file holds whole lines
// only, every one that fitted, and the run ends with the reason, status 4. A
// limit that leaves the clicks but not the closing line fails the close.
TEST_F(SessionFiles, RecordLinesAreWholeOrNotAtAll)
{
    const std::string command = "# demo -m 1\n", end = std::string(vpc_record_end) + "\n";
    const std::vector<std::string> clicks = {"left 320 240\n", "right 1 2\n", "left 639 479\n"};
    std::string full = command;
    for (const std::string& c : clicks)
        full += c;
    rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
    for (size_t limit = command.size(); limit <= full.size() + end.size(); limit++) {
        SCOPED_TRACE("a limit of " + std::to_string(limit) + " bytes");
        TearDown();
        SetUp();
        std::string record = path("tour.txt"), error;
        ASSERT_TRUE(vpc_session_record_to(record.c_str(), nullptr, &error)) << error;
        rlimit small = was;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // Into a pipe, which no file size limit cuts short.
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        std::fflush(stderr);
        int saved_stderr = dup(2);
        dup2(pipe_ends[1], 2);
        close(pipe_ends[1]);
        bool closed = polls_until_exit(clicks) == -1 && vpc_record_close();
        std::fflush(stderr);
        dup2(saved_stderr, 2);
        close(saved_stderr);
        setrlimit(RLIMIT_FSIZE, &was);
        std::string err;
        char chunk[4096];
        for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
            err.append(chunk, size_t(n));
        close(pipe_ends[0]);

        std::string kept = command; // the whole lines that fit
        for (const std::string& c : clicks)
            if (kept.size() + c.size() <= limit)
                kept += c;
            else
                break;
        if (kept == full && kept.size() + end.size() <= limit) {
            EXPECT_TRUE(closed) << err;
            EXPECT_EQ(read_file(record), full + end);
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(read_file(record), kept);
        EXPECT_EQ(err, "vpc: VPC_RECORD: " + record + ": File too large\n");
        if (kept == full)
            EXPECT_FALSE(closed);
        else
            EXPECT_EQ(exit_status, 4);
    }
    signal(SIGXFSZ, old);
}

// F12 while the program renders waits for the render's end, the program's
// next poll, and is saved there before that poll's click: a screen always
// holds the picture that its .clicks replays to.
TEST_F(SessionFiles, ScreensWaitForTheRenderToFinish)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vpc_session_want_screen()) << "before the first poll the first render runs";
    EXPECT_FALSE(exists(path("demo-screen-000.png")));
    poll(1, 100, 80); // saved here, then this click starts a render
    EXPECT_TRUE(exists(path("demo-screen-000.png")));
    EXPECT_EQ(read_file(path("demo-screen-000.clicks")),
              "# demo -m 1\n" + std::string(vpc_record_end) + "\n");
    EXPECT_FALSE(vpc_session_want_screen()) << "a click's render runs";
    EXPECT_FALSE(vpc_session_want_screen());
    poll(0, 100, 80);
    EXPECT_EQ(read_file(path("demo-screen-001.clicks")),
              "# demo -m 1\nleft 100 80\n" + std::string(vpc_record_end) + "\n");
    EXPECT_TRUE(exists(path("demo-screen-002.png"))) << "each press saves a screen";
    EXPECT_TRUE(vpc_session_want_screen()) << "the program waits for the mouse";
    poll(0, 101, 80);
    EXPECT_TRUE(exists(path("demo-screen-003.png")));
    // A key the program takes starts a render too.
    vpc_keyboard_type(bios_key_home);
    RealModeRegs r{};
    dpmi_real_mode_int(0x16, &r);
    EXPECT_FALSE(vpc_session_want_screen()) << "a key's render runs";
    poll(0, 101, 80);
    EXPECT_EQ(read_file(path("demo-screen-004.clicks")),
              "# demo -m 1\nleft 100 80\nkey home\n" + std::string(vpc_record_end) + "\n");
    std::string err = testing::internal::GetCapturedStderr();
    std::string saved;
    for (const char* n : {"000", "001", "002", "003", "004"})
        saved += "vpc: screen " + path((std::string("demo-screen-") + n + ".png").c_str()) + "\n";
    EXPECT_EQ(err, saved);
}

// A key is recorded when the program takes it, not when it is typed, so that
// the record holds clicks and keys in the order the program acted on them.
TEST_F(SessionFiles, KeysAreRecordedWhenTakenAndReplayAsTyped)
{
    std::string record = path("keys.txt"), error;
    ASSERT_TRUE(vpc_session_record_to(record.c_str(), nullptr, &error)) << error;
    auto take_key = [] {
        RealModeRegs r{};
        r.eax = 0x0000;
        dpmi_real_mode_int(0x16, &r);
        return uint16_t(r.eax);
    };
    vpc_keyboard_type(bios_key_home);
    vpc_keyboard_type(bios_key_plus);
    poll(1, 10, 20);
    EXPECT_EQ(take_key(), bios_key_home);
    poll(2, 30, 40);
    EXPECT_EQ(take_key(), bios_key_plus);
    EXPECT_EQ(take_key(), 0) << "an empty buffer gives no key";
    vpc_keyboard_type(0x1C0D); // a key without a name is not recorded
    EXPECT_EQ(take_key(), 0x1C0D);
    std::string text = read_file(record);
    EXPECT_EQ(text, "# demo -m 1\nleft 10 20\nkey home\nright 30 40\nkey plus\n");

    std::vector<VpcMouseEvent> events;
    ASSERT_TRUE(vpc_parse_mouse_script(text.data(), text.size(), "keys.txt", &events, &error)) << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].key, bios_key_home);
    EXPECT_EQ(events[3].key, bios_key_plus);
}

TEST_F(SessionFiles, ScreensTakeTheFirstFreeNumberAndKeepTheirClicks)
{
    const std::string end = std::string(vpc_record_end) + "\n";
    std::string saved;
    poll(1, 100, 80);
    ASSERT_TRUE(vpc_save_screen(640, 480, &saved)) << saved;
    EXPECT_EQ(saved, path("demo-screen-000.png"));
    EXPECT_EQ(read_file(path("demo-screen-000.clicks")), "# demo -m 1\nleft 100 80\n" + end);
    std::string first_png = read_file(saved);
    EXPECT_EQ(first_png.substr(1, 3), "PNG");

    // Names already taken by anything, a dangling link included, are skipped
    // and left as they were.
    std::ofstream(path("demo-screen-001.png")) << "someone else's";
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("demo-screen-002.clicks").c_str()), 0);
    poll(2, 200, 150);
    ASSERT_TRUE(vpc_save_screen(640, 480, &saved)) << saved;
    EXPECT_EQ(saved, path("demo-screen-003.png"));
    EXPECT_EQ(read_file(path("demo-screen-003.clicks")),
              "# demo -m 1\nleft 100 80\nright 200 150\n" + end);
    EXPECT_EQ(read_file(path("demo-screen-001.png")), "someone else's");
    struct stat s;
    EXPECT_NE(lstat(path("elsewhere").c_str(), &s), 0);

    // The next run in the same folder goes on from there, its own clicks only.
    boot();
    poll(1, 3, 4);
    ASSERT_TRUE(vpc_save_screen(640, 480, &saved)) << saved;
    EXPECT_EQ(saved, path("demo-screen-004.png"));
    EXPECT_EQ(read_file(path("demo-screen-004.clicks")), "# demo -m 1\nleft 3 4\n" + end);
    EXPECT_EQ(read_file(path("demo-screen-000.png")), first_png);

    vpc_set_screen_dir(path("gone").c_str());
    EXPECT_FALSE(vpc_save_screen(640, 480, &saved));
    EXPECT_NE(saved.find("No such file"), std::string::npos) << saved;
}

} // namespace
