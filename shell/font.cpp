// The font table. tools/make-font.py extracts the one-bit rows; FONT_ROW
// widens each to one byte a pixel, most significant bit leftmost.
#include "shell/font.h"

#define FONT_BIT(b, n) uint8_t(((b) >> (n)) & 1)
#define FONT_ROW(b)                                                                          \
    {                                                                                        \
        FONT_BIT(b, 7), FONT_BIT(b, 6), FONT_BIT(b, 5), FONT_BIT(b, 4), FONT_BIT(b, 3),      \
            FONT_BIT(b, 2), FONT_BIT(b, 1), FONT_BIT(b, 0)                                   \
    }

const uint8_t font_8x16[128][16][8] = {
#include "shell/font_bits.inc"
};
