// The finishing scan against a scripted kernel: which pixels are iterated, in
// which order and from which coordinates, and how runs are painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/paths_kept.h"
#include "tests/tile/fake_kernel.h"
#include "tests/tile/frame.h"
#include "tile/finish_ahead.h"
#include "tile/tile_internal.h"

namespace {

// A one-row tile whose column c sits at x = c exactly.
Tile row_tile(int width)
{
    Tile t{0.0, double(width), 0.0, 1.0, 0, width, 0, 1, {}, 1};
    double x[tile_orbit_count], y[tile_orbit_count];
    tile_orbit_positions(t, x, y);
    for (int k = 0; k < 9; k++)
        t.z[k] = {x[k], y[k]};
    return t;
}

std::string spans()
{
    std::string s;
    for (const Write& w : test_frame.log)
        s += w.count == 1
                 ? std::to_string(w.offset) + " "
                 : std::to_string(w.offset) + "-" + std::to_string(w.offset + w.count - 1) + " ";
    return s;
}

std::string call_columns()
{
    std::string s;
    for (const KernelCall& k : fake_calls)
        s += std::to_string(k.column) + " ";
    return s;
}

// A fresh one-row frame and fake kernel, the finishing ahead or in order.
void start_scan(bool interleave)
{
    render_paths.interleave = interleave;
    frame_open(32, 1);
    finish_ahead_setup();
    fake_calls.clear();
    fake_batched = fake_wasted = 0;
    fake_x0 = 0, fake_dx = 1;
}

// Count `first` up to column `change`, `then` from there on.
struct Counts {
    int width;
    int first;
    int change = 1 << 30;
    int then = 0;
    int at(int column) const { return column < change ? first : then; }
};

TEST(TileFinish, ScanOfOneRow)
{
    const PathsKept kept;
    struct Case {
        const char* what;
        Counts counts;
        const char* calls;
        const char* writes;
    } cases[] = {
        {"uniform: first pixel, sample columns, tail, one span", {20, 5}, "0 4 8 12 16 19 ", "0-19 "},
        {"tail walks back to the last sample column", {20, 5, 17, 9}, "0 4 8 12 16 19 18 17 16 ", "19 18 17 0-16 "},
        {"change at the last sample column, tail stops at once", {20, 5, 16, 9}, "0 4 8 12 16 15 19 ", "0-15 16-19 "},
        {"change between 8 and 12, run found again at 9", {20, 5, 10, 6}, "0 4 8 12 11 10 9 16 19 ", "11 10 0-9 12-19 "},
        {"change between 8 and 12, the walk ends at 8", {20, 5, 9, 6}, "0 4 8 12 11 10 9 16 19 ", "11 10 9 0-8 12-19 "},
        {"259 is not 3 though both paint colour 3", {20, 3, 8, 259}, "0 4 8 7 12 16 19 ", "0-7 8-19 "},
        {"px1 - 1 is a sample column: the tail computes it again", {17, 5}, "0 4 8 12 16 16 ", "0-16 "},
        {"px1 - 1 is a sample column that starts a run", {17, 5, 16, 9}, "0 4 8 12 16 15 ", "0-15 16 "},
        {"a run of one pixel closes with a plot", {9, 1, 1, 2}, "0 4 3 2 1 8 8 ", "3 2 1 0 4-8 "},
        {"narrower than the stride", {3, 5, 2, 6}, "0 2 1 ", "2 0-1 "},
        {"one column", {1, 5}, "0 ", "0 "},
    };
    // Ahead of the scan, the calls are those the batches computed and the scan
    // accepted, in its order; since every scripted count holds for either
    // hint, nothing is computed that the scan does not take.
    for (bool interleave : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(interleave ? "two at a time" : "in order");
            start_scan(interleave);
            const Counts counts = c.counts;
            fake_count = [&counts](int column, int) { return counts.at(column); };
            tile_finish(row_tile(counts.width));
            EXPECT_EQ(call_columns(), c.calls) << c.what;
            EXPECT_EQ(spans(), c.writes) << c.what;
            EXPECT_EQ(fake_batched, interleave ? int(fake_calls.size()) : 0) << c.what;
            EXPECT_EQ(fake_wasted, 0) << c.what;
            for (int x = 0; x < counts.width; x++) {
                EXPECT_EQ(test_frame.writes[size_t(x)], 1) << c.what << ": column " << x;
                EXPECT_EQ(test_frame.pixels[size_t(x)], uint8_t(counts.at(x)))
                    << c.what << ": column " << x;
            }
            EXPECT_EQ(test_frame.writes[size_t(counts.width)], 0) << c.what << ": the next tile's column";
        }
}

std::string call_hints()
{
    std::string s;
    for (const KernelCall& k : fake_calls)
        s += std::to_string(k.column) + (k.hint ? "i " : "o ");
    return s;
}

// A call of column `inside` (or of the columns from there to `last`) reaches
// the limit, or finds a cycle when its cycle test is on; every other pixel
// escapes with count 5.
struct Ends {
    int inside, last;
    bool cycle;
    bool of(int column) const { return column >= inside && column <= last; }
};

TEST(TileFinish, AheadResultsForTheOtherHintAreNotTaken)
{
    const PathsKept kept;
    // A result with the cycle test that found a cycle, or one without it,
    // holds only for the hint it was computed with. The dry run asks for the
    // sample columns with the cycle test on before it knows the hint; where
    // the call enters without it, the result must be asked for again, and the
    // scan in order must take nothing computed for the other hint.
    struct Case {
        const char* what;
        Ends ends;
        uint8_t entry;
        const char* calls; // column and the hint it is entered with, i or o
        int wasted;
    } cases[] = {
        {"a cycle at a sample column entered outside: asked again without the test",
         {4, 4, true},
         0,
         "0o 4o 3i 8o 7o 6o 5o 12o 16o 19o ",
         1},
        {"a limit at a sample column holds for either hint", {4, 4, false}, 0, "0o 4o 3i 8o 7o 6o 5o 12o 16o 19o ", 0},
        {"a cycle entered inside holds, and the hint stays", {0, 0, true}, 1, "0i 4i 3o 2o 1o 8o 12o 16o 19o ", 0},
        {"cycles from a sample column back through its walk",
         {6, 8, true},
         0,
         "0o 4o 8o 7i 6i 5i 12o 11o 10o 9o 16o 19o ",
         1},
        {"the tail reaches the limit, then cycles", {18, 19, true}, 0, "0o 4o 8o 12o 16o 19o 18i 17i ", 0},
    };
    for (const Case& c : cases) {
        std::string calls[2], writes[2];
        uint8_t left[2];
        for (bool interleave : {false, true}) {
            start_scan(interleave);
            const Ends ends = c.ends;
            fake_count = [](int, int) { return 5; };
            fake_end = [ends](int column, int, uint8_t hint) {
                if (!ends.of(column))
                    return KernelEnd::escaped;
                return ends.cycle && hint ? KernelEnd::cycle : KernelEnd::limit;
            };
            inside_hint = c.entry;
            tile_finish(row_tile(20));
            calls[interleave] = call_hints();
            writes[interleave] = spans();
            left[interleave] = inside_hint;
            if (interleave) {
                EXPECT_EQ(fake_wasted, c.wasted) << c.what;
                EXPECT_EQ(fake_batched - fake_wasted, int(fake_calls.size()))
                    << c.what << ": every call was worked out ahead, for its own hint";
            }
            for (int x = 0; x < 20; x++)
                EXPECT_EQ(test_frame.pixels[size_t(x)], ends.of(x) ? 0 : 5)
                    << c.what << ": column " << x;
        }
        fake_end = [](int, int, uint8_t) { return KernelEnd::escaped; };
        inside_hint = 0;
        EXPECT_EQ(calls[0], c.calls) << c.what;
        EXPECT_EQ(calls[1], calls[0]) << c.what << ": ahead, the calls and hints of the scan in order";
        EXPECT_EQ(writes[1], writes[0]) << c.what;
        EXPECT_EQ(left[1], left[0]) << c.what << ": the hint left behind";
    }
}

TEST(TileFinish, KernelArguments)
{
    // Edges that no step divides evenly, so that every coordinate shows how it
    // was formed: sample columns by dx4 from x0, walks by dx back from their
    // sample column, the tail from x1 - dx, rows by dy from y0.
    Tile t{0.123, 0.123 + 0.777, -0.7, -0.7 + 3 * 0.0317, 40, 60, 5, 8, {}, 7};
    double x[tile_orbit_count], y[tile_orbit_count];
    tile_orbit_positions(t, x, y);
    for (int k = 0; k < 9; k++)
        t.z[k] = {x[k] * x[k] - y[k] * y[k] + x[k], 2 * x[k] * y[k] + y[k]};
    const double dx = (t.x1 - t.x0) / 20.0, dy = (t.y1 - t.y0) / 3.0, dx4 = 4.0 * dx;

    frame_open(64, 8);
    fake_calls.clear();
    fake_x0 = t.x0, fake_dx = dx;
    // Columns 0-7 and 8-19 differ; the tail differs at 19 too.
    fake_count = [](int column, int) { return column < 8 ? 2 : column < 19 ? 4 : 6; };
    tile_finish(t);

    std::vector<double> want_x;
    double xs = t.x0;
    want_x.push_back(xs);             // 0
    want_x.push_back(xs += dx4);      // 4
    want_x.push_back(xs += dx4);      // 8
    want_x.push_back(xs - dx);        // walk: 7
    want_x.push_back(xs += dx4);      // 12
    want_x.push_back(xs += dx4);      // 16
    want_x.push_back(t.x1 - dx);      // tail: 19
    want_x.push_back(t.x1 - dx - dx); // 18
    ASSERT_EQ(fake_calls.size(), 3 * want_x.size());
    double ys = t.y0;
    for (int row = 0; row < 3; row++, ys += dy)
        for (size_t k = 0; k < want_x.size(); k++) {
            const KernelCall& call = fake_calls[row * want_x.size() + k];
            EXPECT_EQ(call.cr, want_x[k]) << "row " << row << " call " << k;
            EXPECT_EQ(call.ci, ys) << "row " << row << " call " << k;
            TileOrbit z = tile_interpolate(t, call.cr, call.ci);
            EXPECT_EQ(call.zr, z.re);
            EXPECT_EQ(call.zi, z.im);
            EXPECT_EQ(call.start, 7);
        }
    EXPECT_EQ(frame_bad_writes(), 64 * 8 - 20 * 3) << "only the tile's own pixels";
}

} // namespace
