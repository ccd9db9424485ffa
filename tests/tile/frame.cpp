#include "tests/tile/frame.h"

TestFrame test_frame;

void screen_write_probe(int offset, int count)
{
    for (int k = 0; k < count; k++)
        test_frame.writes[size_t(offset + k)]++;
    test_frame.log.push_back({offset, count});
}

void frame_open(int width, int height, uint8_t sentinel)
{
    size_t size = size_t(width) * size_t(height);
    test_frame.pixels.assign(size, sentinel);
    test_frame.writes.assign(size, 0);
    test_frame.log.clear();
    test_frame.offsets.resize(size_t(height));
    for (int y = 0; y < height; y++)
        test_frame.offsets[size_t(y)] = y * width;
    screen.linear = 1;
    screen.width = width;
    screen.height = height;
    screen.frame = test_frame.pixels.data();
    screen.row_offset = test_frame.offsets.data();
}

int frame_bad_writes()
{
    int bad = 0;
    for (int w : test_frame.writes)
        bad += w != 1;
    return bad;
}
