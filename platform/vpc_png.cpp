// Frames as 8-bit indexed PNG: the frame's bytes are the indices and the
// DAC's 6-bit entries are widened to 8 bits, so a picture reads both ways.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/vpc_state.h"

namespace {

struct PngTarget {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void png_fail(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

} // namespace

namespace {

bool write_file(const char* path, const uint8_t* pixels, int width, int height,
                const uint8_t dac[768], std::string* error)
{
    PngTarget t;
    t.file = std::fopen(path, "wb");
    if (!t.file) {
        *error = std::strerror(errno);
        return false;
    }
    t.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, png_fail, png_quiet);
    t.info = t.png ? png_create_info_struct(t.png) : nullptr;
    if (!t.info) {
        png_destroy_write_struct(&t.png, nullptr);
        std::fclose(t.file);
        *error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(t.png))) {
        png_destroy_write_struct(&t.png, &t.info);
        std::fclose(t.file);
        return false;
    }
    png_init_io(t.png, t.file);
    png_set_IHDR(t.png, t.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; i++) {
        auto widen = [](uint8_t v) { return png_byte((v << 2) | (v >> 4)); };
        palette[i] = {widen(dac[i * 3]), widen(dac[i * 3 + 1]), widen(dac[i * 3 + 2])};
    }
    png_set_PLTE(t.png, t.info, palette, 256);
    png_write_info(t.png, t.info);
    for (int y = 0; y < height; y++)
        png_write_row(t.png, pixels + size_t(y) * size_t(width));
    png_write_end(t.png, nullptr);
    png_destroy_write_struct(&t.png, &t.info);
    if (std::fclose(t.file) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

// Written under a temporary name and renamed, so that whoever watches the
// folder never reads half a picture.
bool vpc_write_png(const char* path, const uint8_t* pixels, int width, int height,
                   const uint8_t dac[768], std::string* error)
{
    std::string part = std::string(path) + ".part";
    if (!write_file(part.c_str(), pixels, width, height, dac, error)) {
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path) != 0) {
        *error = std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}
