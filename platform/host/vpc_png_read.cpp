// The reading side of vpc_png.cpp, for any 8-bit indexed PNG: every filter
// type, the pixels in one or more IDAT chunks.
#include "platform/host/vpc_png_read.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// PNG numbers are big-endian. The top byte is widened first because shifting it as an int could
// reach the sign bit.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Appends to what `bytes` already holds. An empty file succeeds with nothing added, so callers
// check the size themselves.
bool read_file(const char* path, std::vector<uint8_t>* bytes, std::string* error)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    // fread returns 0 at the end and on failure alike; only ferror tells them apart. The reason is
    // taken before fclose, which may change errno.
    bool ok = !std::ferror(f);
    if (!ok)
        *error = std::strerror(errno);
    std::fclose(f);
    return ok;
}

// Picks whichever of left, up and upper left is nearest to a + b - c, ties going to a, then b.
// With a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is returned.
uint8_t paeth(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the rows' filters in place; one byte a pixel, so the left
// neighbour is the byte before.
bool unfilter(const std::vector<uint8_t>& rows, size_t w, size_t h, std::vector<uint8_t>* out)
{
    out->assign(w * h, 0);
    for (size_t y = 0; y < h; y++) {
        const uint8_t* in = rows.data() + y * (w + 1);
        uint8_t* row = out->data() + y * w;
        // The row above is read from the output, already unfiltered, so rows must be done from top
        // to bottom.
        const uint8_t* up = y ? row - w : nullptr;
        for (size_t x = 0; x < w; x++) {
            // Neighbours outside the picture count as 0.
            int a = x ? row[x - 1] : 0, b = up ? up[x] : 0, c = x && up ? up[x - 1] : 0;
            int v = in[x + 1];
            // The byte before each row's pixels names its filter. Sums are made in int and cut to
            // 8 bits only when stored: left 250 plus 10 gives 260, stored as 4, while the average
            // of 200 and 100 stays 150.
            switch (in[0]) {
            case 0: break;
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: v += paeth(a, b, c); break;
            default: return false;
            }
            row[x] = uint8_t(v);
        }
    }
    return true;
}

} // namespace

// Collects the chunks first, then decompresses and unfilters once. Chunk CRCs are not compared
// here; vpc_png_whole does that. On failure `picture` may already be partly changed.
bool vpc_read_png(const char* path, VpcPicture* picture, std::string* error)
{
    std::vector<uint8_t> file;
    if (!read_file(path, &file, error))
        return false;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
        *error = "not a PNG file";
        return false;
    }
    std::vector<uint8_t> packed;
    bool header = false, end = false;
    // A PLTE may be short: 48 bytes set 16 colours and the rest stay black.
    std::memset(picture->palette, 0, sizeof picture->palette);
    for (size_t at = 8; !end;) {
        // Length, type and CRC take 12 bytes, the least a chunk can be. Passing this also keeps
        // the subtraction below from wrapping.
        if (at + 12 > file.size()) {
            *error = "the PNG file ends early";
            return false;
        }
        const size_t size = get32(&file[at]);
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        if (size > file.size() - at - 12) {
            *error = "the PNG file ends early";
            return false;
        }
        // An IHDR of another size is stepped over like an unknown chunk, and ends in the missing
        // header error. A dimension with its top bit set turns negative as an int and is refused.
        if (std::memcmp(type, "IHDR", 4) == 0 && size == 13) {
            picture->width = int(get32(data));
            picture->height = int(get32(data + 4));
            // 8 bits, palette colour, deflate, adaptive filters, no interlace.
            header = data[8] == 8 && data[9] == 3 && data[10] == 0 && data[11] == 0 &&
                     data[12] == 0 && picture->width > 0 && picture->height > 0;
            if (!header) {
                *error = "not an 8-bit indexed PNG without interlace";
                return false;
            }
        } else if (std::memcmp(type, "PLTE", 4) == 0 && size <= vga_dac_bytes && size % 3 == 0) {
            std::memcpy(picture->palette, data, size);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // One zlib stream may be split between chunks at any byte, so the pieces are joined
            // before decompressing.
            packed.insert(packed.end(), data, data + size);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        }
        at += size + 12;
    }
    if (!header) {
        *error = "the PNG file has no header";
        return false;
    }
    const size_t w = size_t(picture->width), h = size_t(picture->height);
    std::vector<uint8_t> rows((w + 1) * h);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) {
        *error = "out of memory";
        return false;
    }
    // With no place given for the actual size, libdeflate succeeds only when the output is filled
    // exactly, so too few pixels fail as well as too many.
    libdeflate_result r =
        libdeflate_zlib_decompress(d, packed.data(), packed.size(), rows.data(), rows.size(), nullptr);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS) {
        *error = "the PNG file's pixels do not decompress to its size";
        return false;
    }
    if (!unfilter(rows, w, h, &picture->pixels)) {
        *error = "the PNG file has an unknown row filter";
        return false;
    }
    return true;
}

// Checks structure and CRCs without decompressing the pixels. The size is stored once the header
// passes, even if a later chunk fails.
bool vpc_png_whole(const char* path, int* width, int* height, std::string* error)
{
    std::vector<uint8_t> file;
    if (!read_file(path, &file, error))
        return false;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
        *error = "not a PNG file";
        return false;
    }
    bool header = false;
    for (size_t at = 8; at < file.size();) {
        const size_t size = at + 12 <= file.size() ? get32(&file[at]) : 0;
        // The order matters: the CRC is read only once the chunk is known to lie inside the file.
        // It covers type and data, hence size + 4.
        if (at + 12 > file.size() || size > file.size() - at - 12 ||
            get32(&file[at + 8 + size]) != libdeflate_crc32(0, &file[at + 4], size + 4)) {
            *error = "the PNG file is cut short or damaged";
            return false;
        }
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        // The first chunk must be the header; later ones need only a good CRC.
        if (!header) {
            // 8 bits, palette or RGB colour, deflate, adaptive filters, no interlace.
            header = std::memcmp(type, "IHDR", 4) == 0 && size == 13 && data[8] == 8 &&
                     (data[9] == 3 || data[9] == 2) && data[10] == 0 && data[11] == 0 && data[12] == 0;
            if (!header) {
                *error = "not an 8-bit indexed or RGB PNG without interlace";
                return false;
            }
            *width = int(get32(data));
            *height = int(get32(data + 4));
        }
        at += size + 12;
        if (std::memcmp(type, "IEND", 4) == 0) {
            // Bytes after IEND count as damage.
            if (at == file.size())
                return true;
            break;
        }
    }
    *error = "the PNG file is cut short or damaged";
    // Also reached when the chunks run out without an IEND.
    return false;
}
