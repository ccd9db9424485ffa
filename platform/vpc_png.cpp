// Frames as 8-bit indexed PNG: the frame's bytes are the indices and the
// DAC's 6-bit entries are widened to 8 bits, so a picture reads both ways.
#include <fcntl.h>
#include <png.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/vpc_host.h"
#include "platform/vpc_state.h"

namespace {

// Where libpng's bytes go: a descriptor, and the system's reason if a write fails.
struct PngSink {
    int fd;
    std::string* error;
};

void png_fail(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    if (sink->error->empty())
        *sink->error = message;
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

void png_put(png_structp png, png_bytep data, png_size_t size)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    while (size > 0) {
        ssize_t n = write(sink->fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *sink->error = n < 0 ? std::strerror(errno) : "nothing written";
            png_error(png, "write failed");
        }
        data += n;
        size -= size_t(n);
    }
}

void png_flush_nothing(png_structp) {}

bool write_picture(int fd, const uint8_t* pixels, int width, int height, const uint8_t dac[768],
                   std::string* error)
{
    PngSink sink{fd, error};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_fail, png_quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, png_put, png_flush_nothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; i++)
        palette[i] = {vpc_dac_widen(dac[i * 3]), vpc_dac_widen(dac[i * 3 + 1]),
                      vpc_dac_widen(dac[i * 3 + 2])};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, pixels + size_t(y) * size_t(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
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
                             const uint8_t dac[768], std::string* error)
{
    std::string part;
    int fd = create_temporary(path, &part, error);
    if (fd < 0)
        return false;
    bool ok = write_picture(fd, pixels, width, height, dac, error);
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

// Written under a temporary name and renamed, so that whoever watches the
// folder never reads half a picture; an end of the process waits for it.
bool vpc_write_png(const char* path, const uint8_t* pixels, int width, int height,
                   const uint8_t dac[768], std::string* error)
{
    error->clear();
    vpc_host_file_begin();
    bool ok = write_through_temporary(path, pixels, width, height, dac, error);
    vpc_host_file_done();
    return ok;
}
