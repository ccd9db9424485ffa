// The VGA DAC and the colour-map text file that fills it.
#include "display/palette.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "display/screen_base.h"
#include "platform/vpc.h"

void palette_set_entry(int index, int red, int green, int blue)
{
    port_out8(vga_dac_write_index, uint8_t(index));
    port_out8(vga_dac_data, uint8_t(red));
    port_out8(vga_dac_data, uint8_t(green));
    port_out8(vga_dac_data, uint8_t(blue));
}

namespace {

enum class Field { number, not_number, end };

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One signed decimal integer after any white space. A field that does not
// start with a number leaves *value alone and the offending byte unread, so
// the next field of the line fails on it too. Digits beyond int saturate.
Field read_field(FILE* file, int* value)
{
    int c;
    do
        c = std::getc(file);
    while (is_blank(c));
    if (c == EOF)
        return Field::end;
    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = std::getc(file);
    if (c < '0' || c > '9') {
        if (c != EOF)
            std::ungetc(c, file);
        return Field::not_number;
    }
    long long v = 0;
    for (; c >= '0' && c <= '9'; c = std::getc(file))
        if (v <= INT_MAX)
            v = v * 10 + (c - '0');
    if (c != EOF)
        std::ungetc(c, file);
    if (negative)
        v = -v;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    return Field::number;
}

// The rest of the line, up to and including its line feed; a byte 255 ends
// it too, as the end-of-file test of a signed-char reader would.
void skip_line(FILE* file)
{
    int c;
    do
        c = std::getc(file);
    while (c != '\n' && c != EOF && c != 0xFF);
}

// The file's scale is four times the DAC's, rounded half up. Out-of-range
// values are pinned to 0..63: the DAC keeps only six bits, so 64 (from 254
// or 255) or a negative value would wrap to a colour far from the one meant.
int dac_value(int v)
{
    int d = int(double(v) * 0.25 + 0.5);
    return d < 0 ? 0 : d > 63 ? 63 : d;
}

// Reports, closes the file (the caller may come back through an exit hook,
// so nothing may stay open), returns to text mode and ends with 1.
[[noreturn]] void fail(FILE* file, const char* name, int error)
{
    if (error)
        std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
    else
        std::fprintf(stderr, "%s: Premature EOF.\n", name);
    if (file)
        std::fclose(file);
    screen_close();
    dos_exit(1);
}

} // namespace

void colormap_load(const char* name)
{
    FILE* file = std::fopen(name, "r");
    if (!file)
        fail(nullptr, name, errno);
    // A component with no number in the first entry has no earlier value to keep.
    int rgb[3] = {0, 0, 0};
    for (int k = 0; k < 256; k++) {
        for (int& component : rgb) {
            if (read_field(file, &component) == Field::end) {
                int error = 0;
                if (std::ferror(file))
                    error = errno ? errno : EIO;
                fail(file, name, error);
            }
        }
        skip_line(file);
        palette_set_entry(k, dac_value(rgb[0]), dac_value(rgb[1]), dac_value(rgb[2]));
    }
    std::fclose(file);
}
