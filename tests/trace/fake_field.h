#pragma once
// A hand-made count field behind a fake iterate_point, and a plain linear
// screen with a log of every kernel call and every pixel write.
#include <cstdint>
#include <string>
#include <vector>

// One character per pixel: a digit is its count, 'A' to 'J' are 256 + 0 to 9,
// so that 'A' and '0' show the same colour.
struct Field {
    int width = 0, height = 0;
    std::vector<int32_t> counts;
    int32_t at(int x, int y) const { return counts[size_t(y) * size_t(width) + size_t(x)]; }
};
Field field_parse(const std::vector<std::string>& rows);

struct Event {
    enum Kind { kernel, write } kind;
    int x, y;
    int n;                 // pixels written (1 for a kernel call)
    double cr = 0, ci = 0; // the point a kernel call was given
};

// Pixel (x, y) of the field is the point (minr + x * step_r, neg_maxi + y * step_i)
// of the current View, rounded to the nearest pixel.
extern const Field* fake_field;
extern std::vector<Event> events;
extern int fake_stray_calls; // calls for points outside the field

// Opens a plain linear screen the size of the field, painted 0xEE, a fresh
// count buffer through trace_setup, all cells unset, and the View on the
// field with unit steps (cr = x, ci = y) unless a View is given.
void field_open(const Field& field);
void field_close();
void field_unset_all();
uint8_t pixel(int x, int y);
int32_t& cell(int x, int y);

// Kernel calls of the log, and the writes that are not the plot right after a
// kernel call of the same pixel (or of the start pixel): the fills.
std::vector<std::pair<int, int>> computed_cells();
struct Span {
    int x, y, n;
    bool operator==(const Span&) const = default;
};
std::vector<Span> fill_spans();
