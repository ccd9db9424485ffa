// The colour-map reader on arbitrary file contents, through the virtual PC.
// A failing file ends the program through dos_exit; the exit hook jumps back
// here instead, where the status and the return to text mode are checked.
// The DAC must then hold what a reading with the C library's own fscanf
// gives: the entries read before the end, the earlier contents after them.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "display/palette.h"
#include "platform/machine/vpc_machine.h"
#include "tests/support/exit_trap.h"
#include "tests/support/open_descriptors.h"

namespace {

// The reference reading: fscanf's "%ld" for each number (clamped to int, as
// the reader clamps numbers beyond it), the rest of the line skipped up to a
// line feed, the end or a byte 255. Returns how many entries were complete;
// *ok is false when the file ended first.
int reference_read(const uint8_t* data, size_t size, uint8_t dac[256][3], bool* ok)
{
    *ok = false;
    if (size == 0)
        return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f)
        std::abort();
    long rgb[3] = {0, 0, 0};
    int k = 0;
    for (; k < 256; k++) {
        for (long& v : rgb) {
            long read = v;
            if (std::fscanf(f, "%ld", &read) == EOF) {
                std::fclose(f);
                return k;
            }
            v = read;
        }
        for (int c = std::getc(f); c != '\n' && c != EOF && c != 0xFF; c = std::getc(f)) {
        }
        for (int i = 0; i < 3; i++) {
            long v = rgb[i] > INT_MAX ? INT_MAX : rgb[i] < INT_MIN ? INT_MIN : rgb[i];
            int d = int(double(v) * 0.25 + 0.5);
            dac[k][i] = uint8_t(d < 0 ? 0 : d > 63 ? 63 : d);
        }
    }
    std::fclose(f);
    *ok = true;
    return k;
}

// A pattern the DAC holds before each reading, to see which entries changed.
uint8_t pattern(int index, int component) { return uint8_t((index * 7 + component * 23) & 63); }

int map_fd = -1;
std::string map_path;

void boot()
{
    VpcConfig config;
    vpc_machine_reset(config);
    vpc_set_exit_hook(exit_hook);
    map_fd = memfd_create("colormap", 0);
    if (map_fd < 0)
        std::abort();
    map_path = "/proc/self/fd/" + std::to_string(map_fd);
}

void check_dac(const uint8_t expected[256][3])
{
    for (int i = 0; i < 256; i++) {
        uint8_t rgb[3];
        vpc_dac_entry(i, rgb);
        if (rgb[0] != expected[i][0] || rgb[1] != expected[i][1] || rgb[2] != expected[i][2])
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (map_fd < 0)
        boot();
    if (ftruncate(map_fd, 0) != 0 || pwrite(map_fd, data, size, 0) != ssize_t(size))
        std::abort();
    vpc_clear_bios_calls();
    uint8_t expected[256][3];
    for (int i = 0; i < 256; i++) {
        for (int c = 0; c < 3; c++)
            expected[i][c] = pattern(i, c);
        palette_set_entry(i, expected[i][0], expected[i][1], expected[i][2]);
    }
    bool complete = false;
    reference_read(data, size, expected, &complete);

    const int descriptors = open_descriptors();
    exit_status = -1;
    if (setjmp(exit_jump) == 0) {
        colormap_load(map_path.c_str());
        if (!complete)
            std::abort(); // the reference found the file too short
        check_dac(expected);
        return 0;
    }
    // Every failure of the reader ends with status 1, back in text mode.
    if (exit_status != 1 || vpc_current_mode() != 3 || complete)
        std::abort();
    check_dac(expected);
    if (open_descriptors() != descriptors)
        std::abort(); // a failing read must close its file too
    return 0;
}
