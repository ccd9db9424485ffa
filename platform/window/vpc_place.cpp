/*
 * Fits and centres the picture in whole pixels; drawing and clicks share one mapping, so a click
 * lands on the pixel shown there.
 */
#include "platform/window/vpc_place.h"

#include <algorithm>
#include <cstdint>

Placement vpc_place_picture(int room_w, int room_h, int width, int height)
{
    Placement p;
    // Whole division gives 0 when either side is too small, which leads to the shrinking branches.
    int s = std::min(room_w / width, room_h / height);
    if (s >= 1) {
        p.width = width * s;
        p.height = height * s;
    } else if (int64_t(room_w) * height <= int64_t(room_h) * width) {
        p.width = room_w;
        // Room 500 x 400, screen 640 x 480: width binds, so height is 500 * 480 / 640 = 375.
        p.height = int(int64_t(room_w) * height / width);
    } else {
        p.height = room_h;
        p.width = int(int64_t(room_h) * width / height);
    }
    // Truncation can reach 0, and vpc_place_source divides by these sizes.
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    p.x = (room_w - p.width) / 2;
    p.y = (room_h - p.height) / 2;
    return p;
}

// Rounds down, so i < placed stays below count: 959 of 960 gives 319 of 320.
int vpc_place_source(int i, int placed, int count) { return int(int64_t(i) * count / placed); }

void vpc_place_click(const Placement& p, int width, int height, int x, int y, int* sx, int* sy)
{
    int px = std::clamp(x - p.x, 0, p.width - 1), py = std::clamp(y - p.y, 0, p.height - 1);
    *sx = vpc_place_source(px, p.width, width);
    *sy = vpc_place_source(py, p.height, height);
}
