#include "display/palette.h"

#include "platform/vpc.h"

void palette_set_entry(int index, int red, int green, int blue)
{
    port_out8(0x3C8, uint8_t(index));
    port_out8(0x3C9, uint8_t(red));
    port_out8(0x3C9, uint8_t(green));
    port_out8(0x3C9, uint8_t(blue));
}

// Placeholder until the colour-map reader lands.
void colormap_load(const char*) {}
