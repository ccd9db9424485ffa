// The entries' settings and the plane of escapes.
#include "display/shade.h"

#include <algorithm>

Shade shade;

namespace {

// Room for the largest screen, taken with the program: a small address space
// must not fail it later (the processors' stacks may have used it up).
uint8_t plane[screen_most_pixels];
size_t plane_pixels = 0;

} // namespace

void shade_keep_escapes(bool on)
{
    const size_t pixels = size_t(screen.width) * size_t(screen.height);
    // A screen larger than any mode (a test's) keeps none.
    on = on && pixels <= sizeof plane;
    plane_pixels = on ? pixels : 0;
    shade.escaped = on ? plane : nullptr;
    shade_clear_escapes();
}

void shade_clear_escapes() { std::fill(plane, plane + plane_pixels, uint8_t(0)); }
