// The entries' settings and the plane of escapes.
#include "display/shade.h"

#include <vector>

Shade shade;

namespace {
std::vector<uint8_t> plane;
}

void shade_keep_escapes(bool on)
{
    plane.assign(on ? size_t(screen.width) * size_t(screen.height) : 0, 0);
    shade.escaped = on ? plane.data() : nullptr;
}

void shade_clear_escapes() { std::fill(plane.begin(), plane.end(), uint8_t(0)); }
