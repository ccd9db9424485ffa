#pragma once
// A linear screen on a plain buffer, with every write the pixel operations
// make counted per pixel (the tests build with tests/support/watched first on the include path).
#include <cstdint>
#include <vector>

#include "display/screen.h"
#include "tests/support/fixture.h"

struct Write {
    int offset, count;
};

struct TestFrame : PlainScreen {
    std::vector<int> writes; // writes per pixel
    std::vector<Write> log;  // every write in order
};

extern TestFrame test_frame;

// Points `screen` at a fresh frame filled with `sentinel`.
void frame_open(int width, int height, uint8_t sentinel = 0xA5);

// Pixels written other than exactly once.
int frame_bad_writes();
