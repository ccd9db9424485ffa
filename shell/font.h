#pragma once
// The first 128 glyphs of the VGA 8x16 text font, one byte a pixel
// (1 ink, 0 background), rows from the top.
#include <cstdint>

extern const uint8_t font_8x16[128][16][8];
