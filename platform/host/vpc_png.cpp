// Frames as 8-bit indexed PNG: the frame's bytes are the indices and the
// DAC's 6-bit entries are widened to 8 bits, so a picture reads both ways.
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/vpc_host.h"
#include "platform/host/vpc_png.h"
#include "platform/machine/vpc_state.h"

namespace {

// Level 1 of libdeflate on rows filtered by their left neighbour: on our
// frames as small as zlib's default level on unfiltered rows, in about a
// sixth of the time (the README has the figures).
constexpr int deflate_level = 1;
constexpr uint8_t png_filter_sub = 1;

struct Encoder {
    libdeflate_compressor* compressor = nullptr;
    std::vector<uint8_t> rows, file; // grown once to the largest frame
};
// One per thread that writes: the frame writer and the window's F12.
thread_local Encoder encoder;

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Fills in the length of the chunk whose type starts at `type_at` (its data
// runs to the end of `out`) and appends its CRC over type and data.
void close_chunk(std::vector<uint8_t>& out, size_t type_at)
{
    size_t size = out.size() - type_at - 4;
    for (int k = 0; k < 4; k++)
        out[type_at - 4 + size_t(k)] = uint8_t(uint32_t(size) >> (24 - 8 * k));
    put32(out, libdeflate_crc32(0, out.data() + type_at, size + 4));
}

size_t open_chunk(std::vector<uint8_t>& out, const char type[4])
{
    put32(out, 0);
    size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    return at;
}

// Bytes of the file's chunks around the compressed pixels: signature,
// header, palette, the picture's own length, type and CRC, end.
constexpr size_t png_overhead = 8 + 25 + 780 + 12 + 12;

bool prepare(size_t w, size_t h)
{
    Encoder& e = encoder;
    if (!e.compressor && !(e.compressor = libdeflate_alloc_compressor(deflate_level)))
        return false;
    e.rows.reserve((w + 1) * h);
    e.file.reserve(png_overhead + libdeflate_zlib_compress_bound(e.compressor, (w + 1) * h));
    return true;
}

// The whole file in memory: signature, header, palette (for indexed
// pixels, dac given), pixels, end. `channels` bytes a pixel, 1 or 3.
bool encode(const uint8_t* pixels, int width, int height, int channels, const uint8_t* dac,
            std::string* error)
{
    Encoder& e = encoder;
    const size_t c = size_t(channels), w = size_t(width) * c, h = size_t(height);
    if (!prepare(w, h)) {
        *error = "out of memory";
        return false;
    }
    e.rows.resize((w + 1) * h);
    for (size_t y = 0; y < h; y++) {
        const uint8_t* in = pixels + y * w;
        uint8_t* out = e.rows.data() + y * (w + 1);
        out[0] = png_filter_sub;
        for (size_t x = 0; x < c; x++)
            out[x + 1] = in[x];
        for (size_t x = c; x < w; x++)
            out[x + 1] = uint8_t(in[x] - in[x - c]);
    }
    size_t bound = libdeflate_zlib_compress_bound(e.compressor, e.rows.size());
    std::vector<uint8_t>& f = e.file;
    f.clear();
    f.reserve(png_overhead + bound);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    f.insert(f.end(), signature, signature + 8);
    size_t at = open_chunk(f, "IHDR");
    put32(f, uint32_t(width));
    put32(f, uint32_t(height));
    // 8 bits, palette or RGB colour, deflate, adaptive filters, no interlace.
    for (uint8_t b : {8, dac ? 3 : 2, 0, 0, 0})
        f.push_back(b);
    close_chunk(f, at);
    if (dac) {
        at = open_chunk(f, "PLTE");
        for (int i = 0; i < vga_dac_bytes; i++)
            f.push_back(vpc_dac_widen(dac[i]));
        close_chunk(f, at);
    }
    at = open_chunk(f, "IDAT");
    size_t start = f.size();
    f.resize(start + bound);
    size_t packed =
        libdeflate_zlib_compress(e.compressor, e.rows.data(), e.rows.size(), f.data() + start, bound);
    if (packed == 0) {
        *error = "the compressed picture did not fit its bound";
        return false;
    }
    f.resize(start + packed);
    close_chunk(f, at);
    close_chunk(f, open_chunk(f, "IEND"));
    return true;
}

bool write_picture(int fd, const uint8_t* pixels, int width, int height, int channels,
                   const uint8_t* dac, std::string* error)
{
    if (!encode(pixels, width, height, channels, dac, error))
        return false;
    const uint8_t* data = encoder.file.data();
    size_t size = encoder.file.size();
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The temporary file beside `path`, made by this call alone: O_EXCL never
// opens what is already there (a planted link, FIFO, folder or file), so
// such a name is skipped for a random one.
int create_temporary(const std::string& path, std::string* part, std::string* error)
{
    for (int attempt = 0; attempt < 16; attempt++) {
        *part = path + ".part";
        if (attempt > 0) {
            unsigned tag = 0;
            if (getrandom(&tag, sizeof tag, 0) != sizeof tag)
                tag = unsigned(getpid()) * 2654435761u + unsigned(attempt);
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08x.part", tag);
            *part = path + suffix;
        }
        int fd = open(part->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            *error = std::strerror(errno);
            return -1;
        }
        if (attempt == 0)
            std::fprintf(stderr, "vpc: %s is in the way (not made by this run); writing beside it\n",
                         part->c_str());
    }
    *error = "every temporary name tried beside it is taken";
    return -1;
}

bool write_through_temporary(const char* path, const uint8_t* pixels, int width, int height,
                             int channels, const uint8_t* dac, std::string* error)
{
    std::string part;
    int fd = create_temporary(path, &part, error);
    if (fd < 0)
        return false;
    bool ok = write_picture(fd, pixels, width, height, channels, dac, error);
    if (close(fd) != 0 && ok) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (ok && rename(part.c_str(), path) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        unlink(part.c_str());
    return ok;
}

} // namespace

bool vpc_png_prepare(int width, int height) { return prepare(size_t(width), size_t(height)); }

bool vpc_write_png_held(const char* path, const uint8_t* pixels, int width, int height,
                        const uint8_t dac[vga_dac_bytes], std::string* error)
{
    error->clear();
    return write_through_temporary(path, pixels, width, height, 1, dac, error);
}

// Written under a temporary name and renamed, so that whoever watches the
// folder never reads half a picture; an end of the process waits for it.
bool vpc_write_png(const char* path, const uint8_t* pixels, int width, int height,
                   const uint8_t dac[vga_dac_bytes], std::string* error)
{
    vpc_host_file_begin();
    bool ok = vpc_write_png_held(path, pixels, width, height, dac, error);
    vpc_host_file_done();
    return ok;
}

bool vpc_write_png_rgb(const char* path, const uint8_t* rgb, int width, int height, std::string* error)
{
    error->clear();
    return write_through_temporary(path, rgb, width, height, 3, nullptr, error);
}
