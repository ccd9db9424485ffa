#pragma once
// Frames written behind the program: a capture copies the frame and goes
// on, while a thread of its own writes the frames in order, each under a
// temporary name renamed when complete, its `vpc: frame` line printed
// before any end can come between. A frame that cannot be written ends the
// run there with the system's reason and status 4.
#include <cstdint>

#include "platform/vpc.h"

// Starts the writer and allocates what it needs (done by the first frame
// otherwise).
void vpc_frames_start();
// Hands over one frame (pixels of width x height, the 6-bit DAC); waits only
// while two earlier frames are still being written.
void vpc_frames_put(const char* path, const uint8_t* pixels, int width, int height,
                    const uint8_t dac[vga_dac_bytes]);
// Returns when every frame handed over is written.
void vpc_frames_finish();
