#pragma once
// Where the picture sits inside the window and where a window pixel lands
// on the screen: plain arithmetic, apart from SDL so that a table tests it.

// Where the picture sits inside the window, in window pixels.
struct Placement {
    int x = 0, y = 0, width = 1, height = 1;
};

// The largest whole scale of a width x height screen that fits a room of
// room_w x room_h, or below 1:1 the largest picture of the screen's shape
// that fits; centred. Never smaller than 1 x 1.
Placement vpc_place_picture(int room_w, int room_h, int width, int height);
// The screen's pixel (of `count` along this axis) that the picture's pixel
// `i` (of `placed` along it) shows.
int vpc_place_source(int i, int placed, int count);
// Window pixels back to the screen's (width x height); outside the picture
// they stick to its edge.
void vpc_place_click(const Placement& p, int width, int height, int x, int y, int* sx, int* sy);
