// The colours key and colour cycling on the virtual PC: the palette moves,
// the pixels do not, and a frame keeps the palette shown when it is captured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/screen.h"
#include "platform/host/vpc_frames.h"
#include "platform/host/vpc_png.h"
#include "platform/machine/vpc_internal.h"
#include "platform/vpc.h"
#include "shell/colours.h"
#include "tests/support/fixture.h"

namespace {

void read_dac(uint8_t rgb[768])
{
    for (int k = 0; k < 256; k++)
        vpc_dac_entry(k, rgb + k * 3);
}

// The PLTE chunk of a PNG file: 256 entries of 8-bit red, green and blue.
std::vector<uint8_t> png_palette(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint32_t n = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (std::memcmp(&bytes[at + 4], "PLTE", 4) == 0 && at + 8 + n <= bytes.size())
            return {bytes.begin() + long(at + 8), bytes.begin() + long(at + 8 + n)};
        at += 12 + n;
    }
    return {};
}

class Colours : public ::testing::Test {
  protected:
    char folder[64] = "/tmp/test_colours.XXXXXX";
    std::vector<uint8_t> pixels;

    void SetUp() override
    {
        ASSERT_TRUE(mkdtemp(folder));
        VpcConfig config;
        config.frames_dir = folder;
        config.program_name = "colours";
        screen = Screen{};
        vpc_machine_reset(config);
        vpc_session_reset();
        screen_open(0x101);
        for (int y = 0; y < screen.height; y++)
            for (int x = 0; x < screen.width; x++)
                screen_plot(x, y, uint8_t(x + 3 * y));
        pixels.assign(vpc_video_memory(), vpc_video_memory() + screen.width * screen.height);
    }
    void TearDown() override
    {
        vpc_frames_finish();
        std::string clean = std::string("rm -rf ") + folder;
        EXPECT_EQ(std::system(clean.c_str()), 0);
        screen_release();
    }
    bool pixels_untouched() const
    {
        return std::memcmp(vpc_video_memory(), pixels.data(), pixels.size()) == 0;
    }
};

// Each tick moves entries 1 to 255 on by one, in a ring that leaves 0 out;
// the pixels' indices stay; and a frame captured meanwhile has the palette
// of its moment, not the one before or after.
TEST_F(Colours, CyclingRotatesThePaletteAloneAndAFrameKeepsItsMoment)
{
    ASSERT_TRUE(colours_key(bios_key_colours)) << "the first map, whose entries differ";
    ASSERT_TRUE(colours_key(bios_key_cycle));
    uint8_t before[768], after[768];
    colours_tick_at(1000);
    read_dac(before);
    for (uint32_t steps : {1u, 5u, 254u, 255u, 300u}) {
        colours_tick_at(1000 + steps);
        read_dac(after);
        const uint32_t moved = steps % colours_cycled_entries;
        for (int k = 1; k < 256; k++) {
            const int from = 1 + int((uint32_t(k) - 1 + moved) % colours_cycled_entries);
            ASSERT_EQ(std::memcmp(after + k * 3, before + from * 3, 3), 0)
                << steps << " steps, entry " << k;
        }
        EXPECT_EQ(std::memcmp(after, before, 3), 0) << "entry 0, the inside, stays";
        EXPECT_TRUE(pixels_untouched()) << steps;
        colours_tick_at(1000);
        std::memcpy(before, after, sizeof before);
        read_dac(before);
    }
    // A render's end, then the poll that captures its frame, then more ticks.
    colours_tick_at(1037);
    uint8_t shown[768];
    read_dac(shown);
    bios_clock();
    vpc_mouse_push({0, 10, 10});
    RealModeRegs r{};
    r.eax = 0x0003;
    dpmi_real_mode_int(0x33, &r);
    colours_tick_at(1050);
    vpc_frames_finish();
    const std::vector<uint8_t> saved = png_palette(std::string(folder) + "/colours-000.png");
    ASSERT_EQ(saved.size(), 768u);
    for (int k = 0; k < 768; k++)
        ASSERT_EQ(saved[size_t(k)], vpc_dac_widen(shown[k])) << "component " << k;
    read_dac(after);
    EXPECT_NE(std::memcmp(after, shown, sizeof after), 0) << "the palette moved on after the capture";
    EXPECT_TRUE(pixels_untouched());
    ASSERT_TRUE(colours_key(bios_key_cycle));
    colours_tick_at(2000);
    uint8_t stopped[768];
    read_dac(stopped);
    EXPECT_EQ(std::memcmp(after, stopped, sizeof after), 0) << "stopped, the palette stays";
}

// The colours key loads the shipped maps in turn, as -c would, and after the
// last gives the start's palette back.
TEST_F(Colours, TheKeyStepsThroughTheMapsAndBackToTheStart)
{
    uint8_t start[768], now[768];
    read_dac(start);
    // Another test of this process may have moved on already: step to the start.
    const int count = colours_map_count();
    ASSERT_GE(count, 7);
    for (int k = 0; k <= count; k++) {
        colours_key(bios_key_colours);
        read_dac(now);
        if (std::memcmp(now, start, sizeof now) == 0)
            break;
    }
    for (int k = 0; k < count; k++) {
        ASSERT_TRUE(colours_key(bios_key_colours));
        // Entry 15 of every shipped map is white; the mode's palette has it too.
        read_dac(now);
        EXPECT_NE(std::memcmp(now, start, sizeof now), 0) << colours_map(k);
        EXPECT_TRUE(pixels_untouched());
    }
    ASSERT_TRUE(colours_key(bios_key_colours));
    read_dac(now);
    EXPECT_EQ(std::memcmp(now, start, sizeof now), 0) << "back to the start's palette";
    EXPECT_FALSE(colours_key(bios_key_home));
}

// -c takes a shipped map by name where the name is no file here, and leaves
// every other name as given, so that the loader opens or reports it.
TEST(ColoursFile, ShippedMapsByNameAndEverythingElseAsGiven)
{
    char folder[] = "/tmp/colours-file-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    std::ofstream("ice") << "a file of this folder\n";
    const std::string shipped = std::string(vpc_maps_folder()) + "/";
    struct Case {
        const char* what;
        const char* name;
        std::string file;
    } cases[] = {
        {"a shipped map's name", "fire", shipped + "fire.map"},
        {"a shipped map's file name", "fire.map", shipped + "fire.map"},
        {"a file here wins over the shipped map", "ice", "ice"},
        {"a path is never looked up", "./fire", "./fire"},
        {"a name that is nowhere", "no-such-map", "no-such-map"},
        {"a folder's name stays a path", "maps/", "maps/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colours_file_for(c.name), c.file) << c.what;
    std::remove("ice");
    ASSERT_EQ(chdir(here), 0);
    rmdir(folder);
}

} // namespace
