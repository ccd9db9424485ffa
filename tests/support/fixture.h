#pragma once
// What tests and benchmarks set up before they draw: a plain linear screen on
// ordinary memory or a screen opened on the virtual PC, and a View from the
// four numbers of a command line with the steps that every render derives
// from it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/screen.h"
#include "platform/host/vpc_session.h"
#include "platform/machine/vpc_machine.h"
#include "shell/state.h"

struct PlainScreen {
    std::vector<uint8_t> pixels; // the frame, then any guard bytes
    std::vector<int> rows;
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(screen.width) + size_t(x)]; }
};

// Points `screen` at a fresh linear frame in `s`, every pixel and the `guard`
// bytes after the frame set to `fill`.
inline void plain_screen_open(PlainScreen& s, int width, int height, uint8_t fill = 0, size_t guard = 0)
{
    s.pixels.assign(size_t(width) * size_t(height) + guard, fill);
    s.rows.resize(size_t(height));
    for (int y = 0; y < height; y++)
        s.rows[size_t(y)] = y * width;
    screen = Screen{};
    screen.linear = true;
    screen.width = width;
    screen.height = height;
    screen.frame = s.pixels.data();
    screen.row_offset = s.rows.data();
}

// Opens `mode` through the BIOS of a fresh virtual PC that offers a linear
// frame buffer or only the bank window. An earlier screen is dropped, not
// given back (a plain screen's rows are not screen_open's): give each screen
// opened here back with screen_release().
inline void fixture_open_vpc_screen(int mode, bool linear)
{
    screen = Screen{};
    VpcConfig config;
    config.lfb_offered = linear;
    vpc_machine_reset(config);
    vpc_session_reset();
    screen_open(mode);
}

// The View of the command line's four numbers (minr, maxr, mini, maxi), as
// start-up fills it, such as a program's default_bounds.
inline View fixture_view_of(const double bounds[4])
{
    return {bounds[0], bounds[1], -bounds[3], -bounds[2]};
}

// The window as start-up reads it, then the render's derived steps for the
// current screen.
inline void fixture_set_view(double minr, double maxr, double mini, double maxi)
{
    view_set_bounds(minr, maxr, mini, maxi);
    view_derive_steps();
}
