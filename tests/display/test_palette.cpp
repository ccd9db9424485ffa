// The colour-map reader on small files, observed through the virtual PC's DAC.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/palette.h"
#include "display/screen.h"
#include "platform/machine/vpc_machine.h"
#include "tests/support/exit_trap.h"
#include "tests/support/fixture.h"
#include "tests/support/open_descriptors.h"

namespace {

// A colour as the DAC holds it, 0 to 63 a component, so about a quarter of the numbers written in
// a map file. The defaulted comparison lets the tests compare whole entries at once.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Found by googletest through argument lookup, so a failed comparison prints the three components
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << " " << c.g << " " << c.b << ")";
}

Rgb dac(int index)
{
    uint8_t rgb[3];
    vpc_dac_entry(index, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The default line loads as DAC entry 1 2 3, the value the tests look for wherever filler should
// have landed.
std::string lines(int count, const char* line = "4 8 12\n")
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += line;
    return text;
}

// Cases write a map file, load it with load_text and then read the DAC back. Both outcomes of a
// load come back as a status, because a failing load leaves through the exit hook and jumps back
// into load.
class Colormap : public ::testing::Test {
  protected:
    std::string path;
    std::string error_output;

    void SetUp() override
    {
        // In graphics mode, so that the return to text mode shows; a case
        // that starts again gives back the screen it had.
        screen_release();
        fixture_open_vpc_screen(0x101, true);
        vpc_set_exit_hook(exit_hook);
        // The test's own name is in the path, so two tests of this fixture never share a file.
        path = ::testing::TempDir() + "colormap_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".map";
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        screen_release();
    }

    void write(const std::string& text)
    {
        // Binary mode keeps carriage returns and byte 255 exactly as the case spells them, and
        // opening truncates what an earlier case left.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    // The exit status, or -1 when the load returned.
    int load(const std::string& name)
    {
        // Set before the jump point: a load that returns normally leaves -1 in place, and no
        // failure tested here exits with that status.
        exit_status = -1;
        ::testing::internal::CaptureStderr();
        // The first pass gets 0 and runs the load; a fatal exit comes back here with a nonzero
        // value and skips it. Both ways go on to the end of the capture, so the next load can
        // start a new one.
        if (setjmp(exit_jump) == 0)
            colormap_load(name.c_str());
        error_output = ::testing::internal::GetCapturedStderr();
        return exit_status;
    }
    int load_text(const std::string& text)
    {
        write(text);
        return load(path);
    }
};

TEST_F(Colormap, MultiplesOfFourLoadAQuarter)
{
    std::string text;
    // The components follow different patterns, so swapped channels or shifted entries show. Entry
    // 70 is written as 24 68 228 and must read back as 6 17 57.
    for (int k = 0; k < 256; k++)
        text += std::to_string(4 * (k % 64)) + " " + std::to_string(4 * (k / 4) % 256) + " " +
                std::to_string(252 - 4 * (k % 64)) + "\n";
    ASSERT_EQ(load_text(text), -1);
    EXPECT_EQ(error_output, "");
    for (int k = 0; k < 256; k++)
        ASSERT_EQ(dac(k), (Rgb{k % 64, (k / 4) % 64, 63 - k % 64})) << k;
    EXPECT_TRUE(vpc_graphics_on());
}

// The expected values are v / 4 + 0.5 cut to an integer, then pinned to 0..63. So 5 gives 1.75 and
// loads as 1, 6 gives 2.0 and loads as 2, and -6 gives -1 and is pinned to 0. The twenty-digit
// values must end at the limits too, not wrap.
TEST_F(Colormap, RoundsHalfUpAndPinsToTheDacRange)
{
    // 254 and 255 would give 64, which six bits wrap to black; negative
    // values would wrap to bright ones.
    struct Case {
        const char* value;
        int dac;
    } cases[] = {
        {"0", 0},
        {"1", 0},
        {"2", 1},
        {"5", 1},
        {"6", 2},
        {"9", 2},
        {"250", 63},
        {"253", 63},
        {"254", 63},
        {"255", 63},
        {"+8", 2},
        {"-1", 0},
        {"-3", 0},
        {"-6", 0},
        {"-1000", 0},
        {"1000", 63},
        {"99999999999999999999", 63},
        {"-99999999999999999999", 0},
    };
    std::string text;
    for (const Case& c : cases)
        text += std::string(c.value) + " " + c.value + " " + c.value + "\n";
    int n = int(std::size(cases));
    // A file needs 256 entries to load at all, so the 18 cases are followed by 238 filler lines.
    text += lines(256 - n);
    ASSERT_EQ(load_text(text), -1);
    for (int k = 0; k < n; k++)
        EXPECT_EQ(dac(k), (Rgb{cases[k].dac, cases[k].dac, cases[k].dac})) << cases[k].value;
}

// An entry is three numbers, wherever the line breaks fall, and what follows the third on its line
// is dropped. In "12 34", "56 78 90" the entry is 12 34 56, and 78 90 is lost. A non-number is not
// consumed: in "12 x 16" the x stops both the second and third reads, which keep 8 and 8 from the
// entry before. A sign before it is consumed, but the x still blocks all three.
TEST_F(Colormap, HowLinesAreRead)
{
    // Each case: the file's first lines, then plain "4 8 12" lines up to 256
    // entries; the entries expected first, then 1 2 3 for the filler.
    struct Case {
        const char* name;
        std::string head;
        int entries; // how many entries the head makes
        std::vector<Rgb> expected;
    } cases[] = {
        {"comment after three numbers", "10 20 30; a comment 99 99 99\n", 1, {{3, 5, 8}}},
        {"two numbers, then three", "12 34\n56 78 90\n", 1, {{3, 9, 14}}},
        {"blank lines and carriage returns",
         "\n\r\n  \t\n40 44 48\r\n\r\n8 8 8\r\n",
         2,
         {{10, 11, 12}, {2, 2, 2}}},
        {"non-number keeps the earlier values",
         "8 8 8\n12 x 16\n20 24 28\n",
         3,
         {{2, 2, 2}, {3, 2, 2}, {5, 6, 7}}},
        {"non-number in the first entry is 0", "x 40 40\n", 1, {{0, 0, 0}}},
        {"non-number after a sign", "8 8 8\n-x 40 40\n", 2, {{2, 2, 2}, {2, 2, 2}}},
        {"byte 255 ends the rest of a line", "4 4 4 \xff 8 8 8\n", 2, {{1, 1, 1}, {2, 2, 2}}},
        {"numbers across several lines", "40\n\n44\n48 junk\n52 56 60\n", 2, {{10, 11, 12}, {13, 14, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again with a new screen for this case, as googletest itself calls SetUp just once
        // per test.
        SetUp();
        ASSERT_EQ(load_text(c.head + lines(256 - c.entries)), -1) << error_output;
        for (size_t k = 0; k < c.expected.size(); k++)
            EXPECT_EQ(dac(int(k)), c.expected[k]) << "entry " << k;
        // The first filler entry sits right after the head's, so a head that made one entry too
        // many or too few is noticed here or at the last entry.
        EXPECT_EQ(dac(c.entries), (Rgb{1, 2, 3}));
        EXPECT_EQ(dac(255), (Rgb{1, 2, 3}));
    }
}

TEST_F(Colormap, ExactlyTheFirst256Entries)
{
    // 300 lines in all: the marked one is entry 255, and the 44 bright ones after it must not be
    // loaded or wrap round to the start.
    ASSERT_EQ(load_text(lines(255) + "40 44 48\n" + lines(44, "252 252 252\n")), -1);
    EXPECT_EQ(dac(255), (Rgb{10, 11, 12}));
    // A last line without a line feed is a whole entry.
    ASSERT_EQ(load_text(lines(255, "0 0 0\n") + "40 44 48"), -1);
    EXPECT_EQ(error_output, "");
    EXPECT_EQ(dac(255), (Rgb{10, 11, 12}));
}

TEST_F(Colormap, ShortFileFailsAfterWritingWhatItHad)
{
    struct Case {
        const char* name;
        std::string text;
        int written;
    } cases[] = {
        {"255 entries", lines(255), 255},
        {"255 and a half", lines(255) + "4 8", 255},
        {"empty", "", 0},
        {"only a sign", "-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        uint8_t before[3];
        // The first entry the file does not complete. Its contents are kept so that a half-read
        // entry, as with "4 8", can be shown to leave the DAC alone.
        vpc_dac_entry(c.written, before);
        EXPECT_EQ(load_text(c.text), 1);
        EXPECT_EQ(error_output, path + ": Premature EOF.\n");
        EXPECT_EQ(vpc_current_mode(), 3);
        // With nothing written there is no last entry to look at; the index would be -1.
        if (c.written) {
            EXPECT_EQ(dac(c.written - 1), (Rgb{1, 2, 3}));
        }
        uint8_t after[3];
        vpc_dac_entry(c.written, after);
        EXPECT_EQ((Rgb{after[0], after[1], after[2]}), (Rgb{before[0], before[1], before[2]}));
    }
}

TEST_F(Colormap, UnreadableFileGivesTheSystemsDescription)
{
    struct Case {
        std::string name;
        const char* description;
    } cases[] = {
        {::testing::TempDir() + "no such colour map.map", "No such file or directory"},
        {::testing::TempDir(), "Is a directory"}, // opens, then the read fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(load(c.name), 1);
        EXPECT_EQ(error_output, c.name + ": " + c.description + "\n");
        EXPECT_EQ(vpc_current_mode(), 3);
    }
}

// Covers a file that ends early and a directory whose read fails, both of which are opened before
// they fail. Repeating them 50 times makes a leaked descriptor add up.
TEST_F(Colormap, FailuresLeaveNoFileOpen)
{
    write(lines(10));
    // Counted after write has closed its own file, so the figure holds just what was open before
    // the loads.
    int before = open_descriptors();
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(load(path), 1);
        ASSERT_EQ(load(::testing::TempDir()), 1);
    }
    EXPECT_EQ(open_descriptors(), before);
}

} // namespace
