// The machine on its own, linked without the host: with nobody observing it
// ends its runs as it always did, and an observer sees every poll, key,
// frame and end in the program's order. This binary links only the machine,
// so a call from the machine into the host fails its link.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine/vpc_internal.h"
#include "platform/machine/vpc_observer.h"
#include "tests/support/exit_trap.h"

namespace {

RealModeRegs call(uint8_t interrupt, uint32_t ax, uint32_t bx = 0)
{
    RealModeRegs r{};
    r.eax = ax, r.ebx = bx;
    dpmi_real_mode_int(interrupt, &r);
    return r;
}

// What the observer saw, one line per hook call.
std::vector<std::string> seen;
bool closing_fails = false;

void add(const std::string& line) { seen.push_back(line); }
void on_poll(uint16_t buttons, int x, int y)
{
    add("poll " + std::to_string(buttons) + " " + std::to_string(x) + " " + std::to_string(y));
}
void on_key(uint16_t key, int presses)
{
    add("key " + std::to_string(key) + " x" + std::to_string(presses));
}
void on_frame(const char* path, const uint8_t* pixels, int width, int height,
              const uint8_t dac[vga_dac_bytes])
{
    add(std::string("frame ") + path + " " + std::to_string(width) + "x" + std::to_string(height) +
        " pixel " + std::to_string(pixels[7]) + " red " + std::to_string(dac[3 * 9]));
}
void on_frames_done() { add("frames done"); }
bool on_hold_end()
{
    add("hold end");
    return !closing_fails;
}
void on_exit(int status)
{
    add("exit " + std::to_string(status));
    exit_hook(status);
}

const VpcObserver watching = {on_poll, on_key, on_frame, on_frames_done, on_hold_end, nullptr};

class MachineAlone : public ::testing::Test {
  protected:
    const VpcObserver* before = vpc_observer();
    void SetUp() override
    {
        seen.clear();
        closing_fails = false;
        vpc_machine_reset(VpcConfig{});
        vpc_set_observer(nullptr);
    }
    void TearDown() override { vpc_set_observer(before); }
};

// Runs `body` until the machine ends the run; the status it ended with.
template <class Body>
int until_exit(Body body)
{
    exit_status = -1;
    if (setjmp(exit_jump) == 0)
        body();
    return exit_status;
}

TEST_F(MachineAlone, UnobservedRunsEndAsTheyAlwaysDid)
{
    struct Case {
        const char* what;
        const char* frames_dir;
        void (*run)();
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"a used-up script ends with 0", nullptr, [] { call(0x33, 0x0003); }, 0, ""},
        {"the program's status stands", nullptr, [] { dos_exit(3); }, 3, ""},
        {"frames asked for with nothing to write them end loudly", "/nonexistent",
         [] {
             call(0x10, 0x4F02, 0x4101);
             vpc_mouse_push({0, 1, 1});
             bios_clock();
             call(0x33, 0x0003);
         },
         4, "frames asked for, but nothing writes them"},
    };
    for (const Case& c : cases) {
        VpcConfig config;
        config.frames_dir = c.frames_dir;
        vpc_machine_reset(config);
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(c.status), c.line) << c.what;
        // In-process the tests' exit hook sees the same status.
        vpc_machine_reset(config);
        vpc_set_exit_hook(exit_hook);
        EXPECT_EQ(until_exit(c.run), c.status) << c.what;
    }
}

TEST_F(MachineAlone, AnObserverSeesPollsKeysFramesAndTheEndInOrder)
{
    VpcConfig config;
    config.frames_dir = "out";
    config.program_name = "demo";
    vpc_machine_reset(config);
    vpc_set_observer(&watching);
    vpc_set_exit_hook(on_exit);
    call(0x10, 0x4F02, 0x4101);
    const_cast<uint8_t*>(vpc_video_memory())[7] = 42;
    call(0x33, 0x0000);
    vpc_mouse_push({1, 100, 80, 0, 1, 0, true}); // shift+left
    vpc_mouse_push({0, 5, 6, 0, 1, 1});          // a wheel notch down
    vpc_mouse_push({0, 0, 0, bios_key_home, 3}); // three Home presses
    vpc_mouse_push({2, 9000, 9000});             // right, clamped
    call(0x33, 0x0003);
    bios_clock(); // a render's end: the next poll captures its frame
    call(0x33, 0x0003);
    call(0x33, 0x0003);
    call(0x16, 0x0000); // one Home taken, then the rest at once
    call(0x16, 0xF000);
    call(0x33, 0x0003);
    bios_clock();
    EXPECT_EQ(until_exit([] { call(0x33, 0x0003); }), 0);
    const std::vector<std::string> expected = {
        "poll " + std::to_string(1 | vpc_poll_shift) + " 100 80",
        "frame out/demo-000.png 640x480 pixel 42 red 21",
        "poll 256 5 6",
        "poll 0 5 6",
        "key " + std::to_string(bios_key_home) + " x1",
        "key " + std::to_string(bios_key_home) + " x2",
        "poll 2 639 479",
        "frame out/demo-001.png 640x480 pixel 42 red 21",
        "frames done",
        "exit 0", // the hook leaves before the hold, which the next test sees
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(vpc_frames_captured(), 2);
}

TEST_F(MachineAlone, AFailedClosingTurnsOnlyASuccessIntoFour)
{
    vpc_set_observer(&watching);
    closing_fails = true;
    EXPECT_EXIT(dos_exit(0), ::testing::ExitedWithCode(4), "");
    EXPECT_EXIT(dos_exit(2), ::testing::ExitedWithCode(2), "");
    closing_fails = false;
    EXPECT_EXIT(dos_exit(0), ::testing::ExitedWithCode(0), "");
}

// Polls `count` times, after each taking a key when `take` and one waits;
// prints the buttons each poll reported.
void polls(int count, bool take)
{
    std::string buttons;
    for (int k = 0; k < count; k++) {
        buttons += std::to_string(call(0x33, 0x0003).ebx & 0xFFFF);
        if (take && !(call(0x16, 0x0100).flags & vpc_flag_zero))
            call(0x16, 0x0000);
    }
    std::fprintf(stderr, "buttons %s\n", buttons.c_str());
}

// A key line's presses are all taken, in order, before the script goes on
// or ends; a program that reads no key is waited for only so long, and one
// that ends first ends with 4.
TEST_F(MachineAlone, AScriptWaitsForItsKeyPresses)
{
    struct Case {
        const char* what;
        void (*run)();
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"the next line after the last press", [] { polls(4, true), dos_exit(0); }, 0, "buttons 0001"},
        // The 66th poll finds the script used up.
        {"no key read in 64 polls", [] { polls(66, false); }, 4,
         "vpc: the program reads no keys; not taken: key plus 3"},
        {"an end before the last press", [] { polls(2, true), dos_exit(0); }, 4,
         "buttons 00\nvpc: the program ended before taking: key plus\n"},
    };
    for (const Case& c : cases) {
        vpc_machine_reset(VpcConfig{});
        vpc_mouse_push({0, 0, 0, bios_key_plus, 3});
        vpc_mouse_push({1, 10, 10});
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(c.status), c.line) << c.what;
    }
}

} // namespace
