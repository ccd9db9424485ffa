#pragma once
// The graphics display: one 256-colour VESA mode, reached through a linear
// frame buffer or through the 64 KB bank window. The pixel operations are
// inline so that they expand in the renderers' loops; none checks coordinates.
// The two that write are templates on a Watch with write(offset, count):
// display/screen.h gives the program's, which watches nothing, and a test
// build may include its own header of that name instead, so that every file
// of one program sees the same definition.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct Screen {
    bool linear = false; // a linear frame buffer, else the bank window
    int width = 0;
    int height = 0;
    uint8_t* frame = nullptr;    // whole frame (linear) or the bank window
    int* row_offset = nullptr;   // y * width for each row
    int bank = 0;                // bank currently in window A
    uint8_t mode_info[272] = {}; // VBE ModeInfoBlock and the 16 bytes after it
};

extern Screen screen;

// The size of each mode that -m selects, as the VBE standard fixes it and the
// card reports it when the screen opens; for tools that replay a run's zooms
// without a screen.
struct ScreenModeSize {
    int mode, width, height;
};
// -m 1, 2 and 3 in order; the first is the default.
inline constexpr ScreenModeSize screen_mode_sizes[3] = {
    {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}};
// The pixels of the largest of them, for room taken once for any screen.
inline constexpr size_t screen_most_pixels = [] {
    size_t most = 0;
    for (const ScreenModeSize& m : screen_mode_sizes)
        most = most > size_t(m.width) * size_t(m.height) ? most : size_t(m.width) * size_t(m.height);
    return most;
}();

uint8_t* screen_get_mode_info(int mode);
void screen_open(int mode);
// Gives back what screen_open took (its row table) and leaves the fresh
// record that screen_open expects; the display mode stays as it is.
void screen_release();
void screen_close();
void screen_set_bank(int bank);

template <class Watch>
inline void screen_plot_watched(int x, int y, uint8_t colour)
{
    int offset = screen.row_offset[y] + x;
    Watch::write(offset, 1);
    if (screen.linear) {
        screen.frame[offset] = colour;
        return;
    }
    int b = offset >> 16;
    if (b != screen.bank)
        screen_set_bank(b);
    screen.frame[offset & 0xFFFF] = colour;
}

inline uint8_t screen_read(int x, int y)
{
    int offset = screen.row_offset[y] + x;
    if (screen.linear)
        return screen.frame[offset];
    int b = offset >> 16;
    if (b != screen.bank)
        screen_set_bank(b);
    return screen.frame[offset & 0xFFFF];
}

// Pixels x0 to x1 of row y, both inclusive. A row is far shorter than a bank,
// so a run crosses at most one bank boundary.
template <class Watch>
inline void screen_fill_span_watched(int y, int x0, int x1, uint8_t colour)
{
    Watch::write(screen.row_offset[y] + x0, x1 - x0 + 1);
    if (screen.linear) {
        std::memset(screen.frame + screen.row_offset[y] + x0, colour, size_t(x1 - x0 + 1));
        return;
    }
    int o0 = screen.row_offset[y] + x0;
    int o1 = screen.row_offset[y] + x1;
    int b0 = o0 >> 16;
    int b1 = o1 >> 16;
    if (b0 == b1) {
        if (b1 != screen.bank)
            screen_set_bank(b1);
        std::memset(screen.frame + (o0 & 0xFFFF), colour, size_t(x1 - x0 + 1));
        return;
    }
    if (b0 != screen.bank)
        screen_set_bank(b0);
    std::memset(screen.frame + (o0 & 0xFFFF), colour, size_t(65536 - (o0 & 0xFFFF)));
    // The second bank is selected unconditionally: it cannot be in the window.
    screen_set_bank(b1);
    std::memset(screen.frame, colour, size_t((o1 & 0xFFFF) + 1));
}

inline void screen_clear()
{
    int total = screen.width * screen.height;
    if (screen.linear) {
        std::memset(screen.frame, 0, size_t(total));
        return;
    }
    for (int b = 0; b < (total >> 16); b++) {
        screen_set_bank(b);
        std::memset(screen.frame, 0, 65536);
    }
    screen_set_bank(total >> 16);
    std::memset(screen.frame, 0, size_t(total & 0xFFFF));
}
