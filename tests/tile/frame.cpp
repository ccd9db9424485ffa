/*
 * Counts writes per pixel and logs them in order; frame_open must come before the first write,
 * since it sizes the counters that the probe indexes by offset.
 */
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
    plain_screen_open(test_frame, width, height, sentinel);
    test_frame.writes.assign(test_frame.pixels.size(), 0);
    test_frame.log.clear();
}

int frame_bad_writes()
{
    int bad = 0;
    for (int w : test_frame.writes)
        bad += w != 1;
    return bad;
}
