#pragma once
// The first 128 glyphs of the VGA 8x16 text font, one byte a pixel
// (1 ink, 0 background), rows from the top.
#include <cstdint>

extern const uint8_t font_8x16[128][16][8];

// Draws text with font_8x16 from (x, y), its top-left pixel: ink pixels only,
// cut at the screen's edges.
void font_draw_text(const char* text, int x, int y, uint8_t colour);
