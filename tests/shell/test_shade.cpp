// The colours' density and offset: the entry each count takes, the
// renderers' pictures with them (the same regions, every escape off the
// inside's entry, the counts' plane beside them), the keys and the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "shell/explore.h"
#include "shell/where.h"
#include "tests/deep/views.h"
#include "tests/support/fixture.h"
#include "tile/tile.h"
#include "trace/trace.h"
#include "view/deep_view.h"

namespace {

// Density and offset live in the global shade, which shade_of, the renderers, the keys and the
// title all read, so each test holds a ShadeKept that puts the old values back when it ends. The
// tests go from the bare mapping of a count to an entry, through whole pictures by both renderers,
// to the key presses that change the two settings. The picture test relies on the mapping: it
// works out the expected pixels with shade_of while the settings of the last render are still in
// force.
struct ShadeKept {
    Shade before = shade;
    ~ShadeKept()
    {
        // Comes before the assignment, so that the saved fields have the last word over whatever
        // this call changes in shade.
        shade_keep_escapes(false);
        shade = before;
    }
};

TEST(Shade, TheEntryOfACount)
{
    const ShadeKept kept;
    // With both settings 0 the entry is the count's low byte. Otherwise the escapes share entries
    // 1 to 255 as 1 + ((count >> density) + 254 + offset) % 255, where 254 stands for -1 without
    // going negative: count 241 with offset 15 gives 1 + 510 % 255 = 1, and count 7 at density 3
    // gives 1 + 254 = 255.
    const struct {
        const char* what;
        int density, offset, count, entry;
    } cases[] = {
        {"today's low byte", 0, 0, 300, 300 - 256},
        {"today's 256 takes the inside's entry", 0, 0, 256, 0},
        {"the inside", 3, 15, 0, 0},
        {"an offset moves 1 on", 0, 15, 1, 16},
        {"an offset wraps past 255 to 1", 0, 15, 241, 1},
        {"256 takes 1 beside an offset", 0, 1, 255, 1},
        {"density: 800 / 8 = 100", 3, 0, 800, 100},
        {"density below one band", 3, 0, 7, 255},
        {"a count at the limit's cap", shade_max_density, 254, 1 << 20, 1 + (16 + 254 + 254) % 255},
    };
    for (const auto& c : cases) {
        shade.density = c.density;
        shade.offset = c.offset;
        EXPECT_EQ(shade_of(c.count), c.entry) << c.what;
    }
    // In use, no escape of any count takes entry 0.
    for (const auto& [density, offset] : {std::pair{1, 0}, {0, 1}, {4, 30}, {16, 254}}) {
        shade.density = density;
        shade.offset = offset;
        // Every count up to 4096, which takes the entries round many times at density 0, then
        // strides of 97 to reach past 2^20 quickly.
        for (int count = 1; count < 1 << 21; count += count < 4096 ? 1 : 97)
            ASSERT_NE(shade_of(count), 0)
                << "count " << count << " at /" << (1 << density) << " +" << offset;
    }
}

// Clears the pixels, the escapes and inside_hint, so that no render inherits anything from the one
// before. The caller sets the view and max_iter first, as the steps are derived from them here.
// The pixels are returned as a copy because the next render reuses the screen.
std::vector<uint8_t> render_with(void (*render)(), int density, int offset, PlainScreen& s)
{
    shade.density = density;
    shade.offset = offset;
    std::fill(s.pixels.begin(), s.pixels.end(), 0);
    shade_clear_escapes();
    inside_hint = 0;
    view_derive_steps();
    render();
    return s.pixels;
}

// The valley on doubles with -i 250, where every count is its own entry
// today: with a density and an offset each pixel takes shade_of of its
// count, so the regions and runs are those of today's picture. At 2^1000
// near i, -i 3000, no escaping pixel is drawn with entry 0.
TEST(Shade, TheRenderersPaintTheirCountsThroughIt)
{
    const ShadeKept kept;
    PlainScreen s;
    plain_screen_open(s, 160, 120);
    vpc_set_cpu_count(1);
    tolerance = 0.1;
    tile_setup();
    trace_setup();
    // The deep half below reads shade.escaped for each pixel, so the plane has to be kept before
    // anything is rendered.
    shade_keep_escapes(true);
    const struct {
        const char* name;
        void (*render)();
    } renderers[] = {{"tileview", tile_render}, {"traceview", trace_render}};
    for (const auto& r : renderers) {
        view_deep = false;
        fixture_set_view(-0.80, -0.70, 0.05, 0.125);
        max_iter = 250;
        const std::vector<uint8_t> today = render_with(r.render, 0, 0, s);
        for (const auto& [density, offset] : {std::pair{0, 15}, {2, 0}, {3, 200}}) {
            const std::vector<uint8_t> shaded = render_with(r.render, density, offset, s);
            int differ = 0;
            // With a limit of 250 today's pixel is the count itself, so it can be fed to shade_of,
            // which still sees the density and offset render_with set. A count of 240 at density 3
            // and offset 200 becomes 30, then 1 + 484 % 255 = 230.
            for (size_t k = 0; k < today.size(); k++)
                differ += shaded[k] != shade_of(today[k]);
            EXPECT_EQ(differ, 0) << r.name << " at /" << (1 << density) << " +" << offset;
        }
        deep_case_open({"", "0", "1", 1000, 0.31, 0.27, 3000});
        max_iter = 3000;
        const std::vector<uint8_t> deep = render_with(r.render, 2, 7, s);
        int escapes = 0, on_zero = 0;
        // Counts up to 3000 no longer fit a pixel, so the escaped plane, not the colour, tells
        // which pixels escaped.
        for (size_t k = 0; k < deep.size(); k++) {
            escapes += shade.escaped[k];
            on_zero += shade.escaped[k] && deep[k] == 0;
        }
        // Keeps the next check from passing on a picture with hardly any escapes among its 19200
        // pixels.
        EXPECT_GT(escapes, 1000) << r.name;
        EXPECT_EQ(on_zero, 0) << r.name << ": escapes drawn as the inside";
        view_deep = false;
    }
}

TEST(Shade, TheKeysAndTheTitle)
{
    const ShadeKept kept;
    PlainScreen s;
    plain_screen_open(s, 640, 480);
    const double defaults[4] = {-2.5, 1.5, -1.5, 1.5};
    where_start("traceview", defaults);
    view_deep = false;
    fixture_set_view(-2.5, 1.5, -1.5, 1.5);
    view_derive_window();
    max_iter = 152;
    shade.density = shade.offset = 0;
    char title[vpc_title_limit + 1];
    where_format_title(title, sizeof title);
    EXPECT_EQ(std::string(title), "traceview - zoom 2^0 - centre -0.500 + 0.000i - limit 152");
    EXPECT_TRUE(explore_key(bios_key_density));
    EXPECT_TRUE(explore_key(bios_key_density));
    EXPECT_TRUE(explore_key(bios_key_offset));
    where_format_title(title, sizeof title);
    EXPECT_EQ(std::string(title),
              "traceview - zoom 2^0 - centre -0.500 + 0.000i - limit 152 - colours /4 +15");
    // Starts at 1 because the offset key was already pressed once: 16 more presses make 17 steps
    // of 15, which is 255 and wraps to 0.
    for (int k = 1; k < shade_entries / explore_offset_step; k++)
        explore_key(bios_key_offset);
    EXPECT_EQ(shade.offset, 0) << "17 presses go round";
    // Two presses came earlier, so the density is 2 here and the first press of this loop makes it
    // 3.
    for (int k = 3; k <= shade_max_density; k++)
        explore_key(bios_key_density);
    EXPECT_EQ(shade.density, shade_max_density);
    explore_key(bios_key_density);
    EXPECT_EQ(shade.density, 0) << "after the largest, back to 1";
}

} // namespace
