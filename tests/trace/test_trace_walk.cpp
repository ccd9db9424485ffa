// The boundary walk and the render driver on hand-made count fields: which
// cells are computed, which are filled, and where the picture is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "shell/state.h"
#include "tests/trace/fake_field.h"
#include "trace/trace.h"
#include "trace/trace_state.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

class Walk : public testing::Test {
  protected:
    void TearDown() override { field_close(); }

    // Every computed cell holds its field count and shows its low byte.
    void expect_computed_cells_shown()
    {
        std::set<std::pair<int, int>> seen;
        for (auto [x, y] : computed_cells()) {
            EXPECT_TRUE(seen.insert({x, y}).second) << "computed twice: " << x << "," << y;
            EXPECT_EQ(cell(x, y), fake_field->at(x, y));
            EXPECT_EQ(pixel(x, y), uint8_t(fake_field->at(x, y)));
        }
        EXPECT_EQ(fake_stray_calls, 0);
    }
};

TEST_F(Walk, LoneStartEndsAtFirstStepWithoutTestingWest)
{
    // Start (1,1) holds 5; its north, east and south hold 1, 2 and 3; west holds 5.
    Field f = field_parse({"010", "552", "030"});
    struct Case {
        const char* what;
        bool preset_west_and_north; // as the scan and an earlier trace leave them
        Cells computed;
    } cases[] = {
        {"all unset", false, {{1, 1}, {1, 0}, {2, 1}, {1, 2}}},
        {"west and north set", true, {{1, 1}, {2, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field_open(f);
        if (c.preset_west_and_north) {
            cell(0, 1) = 5;
            cell(1, 0) = 1;
        }
        trace_region(1, 1, 1, 1);
        EXPECT_EQ(computed_cells(), c.computed);
        expect_computed_cells_shown();
        EXPECT_EQ(cell(0, 1), c.preset_west_and_north ? 5 : -1);
        EXPECT_EQ(pixel(0, 1), 0xEE);
        EXPECT_TRUE(fill_spans().empty());
        for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}})
            EXPECT_EQ(cell(x, y), -1) << x << "," << y;
    }
}

TEST_F(Walk, OneRowRegionRunsEastAndBackWithoutFill)
{
    Field f = field_parse({"11111", "15551", "11111"});
    field_open(f);
    trace_region(1, 1, 1, 1);
    // North and east first along the run, back west testing south once; the
    // cells west of and below the start are never tried.
    Cells expected = {{1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 0}, {4, 1}, {3, 2}, {2, 2}};
    EXPECT_EQ(computed_cells(), expected);
    expect_computed_cells_shown();
    EXPECT_TRUE(fill_spans().empty());
    EXPECT_EQ(cell(0, 1), -1);
    EXPECT_EQ(cell(1, 2), -1);
}

TEST_F(Walk, NeverReadsOrWritesBeyondTheBand)
{
    Field f = field_parse({"5555", "5555", "5555", "5555", "5555"});
    field_open(f);
    band_top = 1;
    band_bottom = 4;
    // Row 0 holds the region's count already: a walk that looked there would step in.
    for (int x = 0; x < 4; x++)
        cell(x, 0) = 5;
    trace_region(0, 1, 0, 1);
    for (const Event& e : events)
        EXPECT_TRUE(e.y >= 1 && e.y < 4) << "touched row " << e.y;
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(pixel(x, 0), 0xEE);
        EXPECT_EQ(cell(x, 4), -1);
        for (int y = 1; y < 4; y++) {
            EXPECT_EQ(cell(x, y), 5);
            EXPECT_EQ(pixel(x, y), 5);
        }
    }
    expect_computed_cells_shown();
    // The walk runs along the band's edges; the inside row is filled to the screen's edge.
    EXPECT_EQ(fill_spans(), (std::vector<Span>{{1, 2, 3}}));
    EXPECT_EQ(computed_cells().size(), 10u);
}

TEST_F(Walk, CountsOneColourApartAreSeparateRegions)
{
    // 'F' is 261: the colour of 5, another count.
    Field f = field_parse({"55FF", "55FF"});
    field_open(f);
    trace_region(0, 0, 0, 0);
    EXPECT_EQ(computed_cells(), (Cells{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {0, 1}}));
    expect_computed_cells_shown();
    EXPECT_EQ(cell(3, 0), -1);
    EXPECT_EQ(cell(3, 1), -1);

    field_open(f);
    trace_render();
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(cell(x, y), f.at(x, y)) << x << "," << y;
}

TEST_F(Walk, SecondLapFillsRightOnArrivalNorth)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<Span> fills;
    } cases[] = {
        // The 7 is never tested: the fill claims it, and its run reaches the
        // screen's edge. The last move north, into the start, fills nothing.
        {"island, run to the edge", {"555", "575", "555"}, {{1, 1, 2}}},
        {"run of one walked cell", {"558", "558", "558"}, {{1, 1, 1}}},
        {"scan stops at once", {"58", "58", "58"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field f = field_parse(c.rows);
        field_open(f);
        trace_region(0, 0, 0, 0);
        EXPECT_EQ(fill_spans(), c.fills);
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++)
                if (f.at(x, y) == 5 || (x == 1 && y == 1 && f.at(x, y) == 7)) {
                    EXPECT_EQ(cell(x, y), 5) << x << "," << y;
                    EXPECT_EQ(pixel(x, y), 5) << x << "," << y;
                }
        expect_computed_cells_shown();
        Cells computed = computed_cells();
        EXPECT_EQ(std::count(computed.begin(), computed.end(), std::pair{1, 1}), f.at(1, 1) == 7 ? 0 : 1);
    }
}

class Render : public Walk {};

// Six rows of one count; with unit steps the View's imaginary bounds put the axis anywhere.
TEST_F(Render, CutsAtTheAxisOnlyInsideTheView)
{
    Field f = field_parse({"5555", "5555", "5555", "5555", "5555", "5555"});
    struct Case {
        double neg_maxi, neg_mini;
        int axis;                  // -1: no cut
        std::set<int> filled_rows; // rows with cells that no kernel call computed
    } cases[] = {
        {-3, 3, 3, {1, 4}},
        {-2.5, 3.5, 3, {1, 4}}, // halfway between rows 2 and 3: the lower
        {-2.4, 3.6, 2, {3, 4}},
        {0, 6, -1, {1, 2, 3, 4}},  // top edge on the axis
        {-6, 0, -1, {1, 2, 3, 4}}, // bottom edge on the axis
        {1, 7, -1, {1, 2, 3, 4}},
        {-7, -1, -1, {1, 2, 3, 4}},
        {-0.4, 5.6, 0, {1, 2, 3, 4}}, // less than half a pixel below the top
        {-5.6, 0.4, 6, {1, 2, 3, 4}}, // less than half a pixel above the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "neg_maxi " << c.neg_maxi << ", neg_mini " << c.neg_mini);
        field_open(f);
        view.neg_maxi = c.neg_maxi;
        view.neg_mini = c.neg_mini;
        axis_row = -1;
        trace_render();
        EXPECT_EQ(axis_row, c.axis);
        EXPECT_EQ(band_top, c.axis < 0 ? 0 : c.axis);
        EXPECT_EQ(band_bottom, 6);
        std::set<int> filled;
        Cells computed = computed_cells();
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 4; x++) {
                EXPECT_EQ(cell(x, y), 5);
                EXPECT_EQ(pixel(x, y), 5);
                if (std::find(computed.begin(), computed.end(), std::pair{x, y}) == computed.end())
                    filled.insert(y);
            }
        EXPECT_EQ(filled, c.filled_rows);
        expect_computed_cells_shown();
    }
}

TEST_F(Render, ScanPointsAreRunningSumsCarriedAcrossTheCut)
{
    // A checkerboard makes every pixel a lone start or the east or south
    // neighbour of one, so every point the kernel sees is the scan's.
    Field f = field_parse({"12121", "21212", "12121", "21212", "12121", "21212"});
    field_open(f);
    view = View{-0.3, 0.2, -0.3, 0.3};
    step_r = (view.maxr - view.minr) / 5;
    step_i = (view.neg_mini - view.neg_maxi) / 6;
    trace_render();
    ASSERT_EQ(axis_row, 3);
    std::vector<double> cr(5), ci(6);
    cr[0] = view.minr;
    ci[0] = view.neg_maxi;
    for (int x = 1; x < 5; x++)
        cr[size_t(x)] = cr[size_t(x) - 1] + step_r;
    for (int y = 1; y < 6; y++)
        ci[size_t(y)] = ci[size_t(y) - 1] + step_i;
    // The sums must differ from the products, or this would prove nothing.
    ASSERT_NE(ci[3], view.neg_maxi + 3 * step_i);
    size_t calls = 0;
    for (const Event& e : events)
        if (e.kind == Event::kernel) {
            calls++;
            EXPECT_EQ(e.cr, cr[size_t(e.x)]) << e.x << "," << e.y;
            EXPECT_EQ(e.ci, ci[size_t(e.y)]) << e.x << "," << e.y;
        }
    EXPECT_EQ(calls, 30u);
    expect_computed_cells_shown();
}

// Blobs of counts up to a few hundred, with counts one colour apart side by side.
Field blob_field(int w, int h, int seed)
{
    Field f;
    f.width = w;
    f.height = h;
    uint32_t s = uint32_t(seed) * 2654435761u + 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            s = s * 1664525u + 1013904223u;
            int base = ((x / 5 + y / 3 + seed) % 4) * 256 + (x * x + y * 2) / 40 % 7;
            f.counts.push_back((s >> 28) == 0 ? int32_t(s >> 20 & 0x1FF) : base);
        }
    return f;
}

TEST_F(Render, LeavesEveryCellSetAndShownAndReusesTheBuffer)
{
    Field first = blob_field(40, 30, 1);
    Field second = blob_field(40, 30, 2);
    field_open(first);
    int32_t** rows = count_buffer.rows;
    int32_t* row0 = count_buffer.rows[0];
    trace_render();
    // The next View on the same screen: same buffer, reset before the scan.
    fake_field = &second;
    events.clear();
    trace_render();
    EXPECT_EQ(count_buffer.rows, rows);
    EXPECT_EQ(count_buffer.rows[0], row0);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            ASSERT_GE(cell(x, y), 0) << x << "," << y;
            EXPECT_EQ(pixel(x, y), uint8_t(cell(x, y))) << x << "," << y;
        }
    expect_computed_cells_shown();
    EXPECT_GT(computed_cells().size(), 0u);
}

} // namespace
