// The session record: the command line as a shell reads it back, VPC_RECORD's
// lines as the polls report them, the zoom depth, and F12's numbering.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vpc_internal.h"
#include "platform/vpc_keyboard.h"
#include "platform/vpc_script.h"
#include "platform/vpc_session.h"
#include "tests/support/exit_trap.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void mouse(uint32_t ax, uint32_t cx = 0, uint32_t dx = 0)
{
    RealModeRegs r{};
    r.eax = ax, r.ecx = cx, r.edx = dx;
    dpmi_real_mode_int(0x33, &r);
}

TEST(Session, CommandLinePastesIntoAShellWordForWord)
{
    const struct {
        const char* word;
        const char* written;
    } words[] = {
        {"maps/fire.map", "maps/fire.map"}, {"-1.25e-3", "-1.25e-3"}, {"a=b,c:d+e%f@g_h", "a=b,c:d+e%f@g_h"},
        {"", "''"},                         {"two words", "'two words'"}, {"it's", "'it'\\''s'"},
        {"$HOME", "'$HOME'"},               {"*", "'*'"},                  {"tab\there", "'tab\there'"},
        {"\"q\"", "'\"q\"'"},               {"caf\xc3\xa9", "'caf\xc3\xa9'"}, {"''", "''\\'''\\'''"},
    };
    std::vector<std::string> argv_text = {"printf", "[%s]"};
    std::string expected;
    for (const auto& w : words) {
        EXPECT_EQ(vpc_shell_word(w.word), w.written) << w.word;
        argv_text.push_back(w.word);
        expected += std::string("[") + w.word + "]";
    }
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    std::string line = vpc_command_comment({}, int(argv.size()), argv.data());
    ASSERT_EQ(line.substr(0, 2), "# ");
    ASSERT_EQ(line.back(), '\n');
    std::FILE* sh = popen(("/bin/sh -c " + vpc_shell_word(line.substr(2, line.size() - 3))).c_str(), "r");
    ASSERT_TRUE(sh);
    std::string out;
    for (int c; (c = std::fgetc(sh)) != EOF;)
        out += char(c);
    EXPECT_EQ(pclose(sh), 0);
    EXPECT_EQ(out, expected);

    std::string a[] = {"build/programs/tileview", "-m", "2", "-c", "maps/fire.map", "--", "-2", "1", "-1.2", "1.2"};
    char* args[10];
    for (int i = 0; i < 10; i++)
        args[i] = a[i].data();
    EXPECT_EQ(vpc_command_comment({"VPC_LFB=0"}, 10, args),
              "# VPC_LFB=0 build/programs/tileview -m 2 -c maps/fire.map -- -2 1 -1.2 1.2\n");
}

class SessionFiles : public ::testing::Test {
protected:
    char dir[32] = "/tmp/vpc-session-XXXXXX";
    void SetUp() override
    {
        ASSERT_TRUE(mkdtemp(dir));
        boot();
    }
    void TearDown() override
    {
        vpc_machine_reset(VpcConfig{});
        std::string rm = std::string("rm -rf ") + dir;
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }
    // A fresh run in the same folder, in mode 101h with the driver reset.
    void boot()
    {
        VpcConfig config;
        config.program_name = "demo";
        vpc_machine_reset(config);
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
};

TEST_F(SessionFiles, RecordHasTheCommandAndEveryReportedButtonAsItHappens)
{
    std::string record = path("tour.txt"), error;
    ASSERT_TRUE(vpc_session_record_to(record.c_str(), &error)) << error;
    EXPECT_EQ(read_file(record), "# demo -m 1\n");
    poll(1, 320, 240);
    EXPECT_EQ(read_file(record), "# demo -m 1\nleft 320 240\n");   // on disk before the next poll
    poll(0, 10, 10);            // no button: nothing in the picture changes
    poll(2, 9999, 7);           // the driver's range holds the position
    poll(3, 5, 6);              // both count as left
    poll(1, 1, 1);
    EXPECT_EQ(read_file(record), "# demo -m 1\nleft 320 240\nright 639 7\nleft 5 6\nleft 1 1\n");

    // Read back as a mouse script, it is what the driver reported.
    std::string text = read_file(record);
    std::vector<VpcMouseEvent> events;
    ASSERT_TRUE(vpc_parse_mouse_script(text.data(), text.size(), "tour.txt", &events, &error)) << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].buttons, 2);
    EXPECT_EQ(events[1].x, 639);

    EXPECT_FALSE(vpc_session_record_to(path("no/such/folder").c_str(), &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// A key is recorded when the program takes it, not when it is typed, so that
// the record holds clicks and keys in the order the program acted on them.
TEST_F(SessionFiles, KeysAreRecordedWhenTakenAndReplayAsTyped)
{
    std::string record = path("keys.txt"), error;
    ASSERT_TRUE(vpc_session_record_to(record.c_str(), &error)) << error;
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
    vpc_keyboard_type(0x1C0D);   // a key without a name is not recorded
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
    std::string saved;
    poll(1, 100, 80);
    ASSERT_TRUE(vpc_save_screen(640, 480, &saved)) << saved;
    EXPECT_EQ(saved, path("demo-screen-000.png"));
    EXPECT_EQ(read_file(path("demo-screen-000.clicks")), "# demo -m 1\nleft 100 80\n");
    std::string first_png = read_file(saved);
    EXPECT_EQ(first_png.substr(1, 3), "PNG");

    // Names already taken by anything, a dangling link included, are skipped
    // and left as they were.
    std::ofstream(path("demo-screen-001.png")) << "someone else's";
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("demo-screen-002.clicks").c_str()), 0);
    poll(2, 200, 150);
    ASSERT_TRUE(vpc_save_screen(640, 480, &saved)) << saved;
    EXPECT_EQ(saved, path("demo-screen-003.png"));
    EXPECT_EQ(read_file(path("demo-screen-003.clicks")), "# demo -m 1\nleft 100 80\nright 200 150\n");
    EXPECT_EQ(read_file(path("demo-screen-001.png")), "someone else's");
    struct stat s;
    EXPECT_NE(lstat(path("elsewhere").c_str(), &s), 0);

    // The next run in the same folder goes on from there, its own clicks only.
    boot();
    poll(1, 3, 4);
    ASSERT_TRUE(vpc_save_screen(640, 480, &saved)) << saved;
    EXPECT_EQ(saved, path("demo-screen-004.png"));
    EXPECT_EQ(read_file(path("demo-screen-004.clicks")), "# demo -m 1\nleft 3 4\n");
    EXPECT_EQ(read_file(path("demo-screen-000.png")), first_png);

    vpc_set_screen_dir(path("gone").c_str());
    EXPECT_FALSE(vpc_save_screen(640, 480, &saved));
    EXPECT_NE(saved.find("No such file"), std::string::npos) << saved;
}

} // namespace
