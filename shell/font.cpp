// The font table and the text drawn with it. tools/make-font.py extracts the
// one-bit rows; FONT_ROW widens each to one byte a pixel, most significant bit
// leftmost.
#include "shell/font.h"

#include "display/screen.h"

#define FONT_BIT(b, n) uint8_t(((b) >> (n)) & 1)
#define FONT_ROW(b)                                                                                \
    {                                                                                              \
        FONT_BIT(b, 7), FONT_BIT(b, 6), FONT_BIT(b, 5), FONT_BIT(b, 4), FONT_BIT(b, 3),            \
            FONT_BIT(b, 2), FONT_BIT(b, 1), FONT_BIT(b, 0)                                         \
    }

const uint8_t font_8x16[128][16][8] = {
#include "shell/font_bits.inc"
};

void font_draw_text(const char* text, int x, int y, uint8_t colour)
{
    int bottom = screen.height < y + 16 ? screen.height : y + 16;
    for (int x0 = x; *text; text++, x0 += 8) {
        const uint8_t(*glyph)[8] = font_8x16[uint8_t(*text) & 0x7F];
        int right = screen.width < x0 + 8 ? screen.width : x0 + 8;
        for (int row = y < 0 ? 0 : y; row < bottom; row++)
            for (int col = x0 < 0 ? 0 : x0; col < right; col++)
                if (glyph[row - y][col - x0])
                    screen_plot(col, row, colour);
    }
}
