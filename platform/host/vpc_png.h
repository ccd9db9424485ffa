#pragma once
// The frames' PNG writer: one encoder per thread, allocated ahead so that
// writing a frame allocates nothing.
#include <cstdint>
#include <string>

#include "platform/vpc.h"

// A 6-bit DAC component as 8 bits, its top bits repeated below, so that 63
// is 255: how the picture files and the window show the DAC.
inline uint8_t vpc_dac_widen(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Frames: 8-bit indexed PNG of width x height bytes through a 6-bit palette.
bool vpc_write_png(const char* path, const uint8_t* pixels, int width, int height,
                   const uint8_t dac[vga_dac_bytes], std::string* error);
// Allocates this thread's encoder for frames up to width x height now, so
// that writing them later allocates nothing; false when out of memory.
bool vpc_png_prepare(int width, int height);
// The same for a caller that already holds the file (vpc_host_file_begin).
bool vpc_write_png_held(const char* path, const uint8_t* pixels, int width, int height,
                        const uint8_t dac[vga_dac_bytes], std::string* error);
// Pictures of any colours: 24-bit RGB PNG, 3 bytes a pixel, written the
// same way (temporary name, then renamed).
bool vpc_write_png_rgb(const char* path, const uint8_t* rgb, int width, int height, std::string* error);
