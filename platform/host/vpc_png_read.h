#pragma once
// Indexed PNG read back, as the frames are written (8 bits a pixel, a
// palette, no interlace): host-side tools stitch and compare frames with it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vpc.h"

struct VpcPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;         // width x height indices, row by row
    uint8_t palette[vga_dac_bytes] = {}; // 8-bit red, green, blue; missing entries 0
};

// False with *error set for a file that is not such a PNG or cannot be read.
bool vpc_read_png(const char* path, VpcPicture* picture, std::string* error);

// Whether a file is a whole PNG (signature, every chunk's CRC, a header
// first and the end chunk last) of 8-bit indexed or RGB pixels, and its
// size; cheap, the pixels are not decompressed. False with *error set.
bool vpc_png_whole(const char* path, int* width, int* height, std::string* error);
