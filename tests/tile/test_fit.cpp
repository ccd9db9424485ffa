// The biquadratic through a tile's nine samples, and the children a split
// builds from them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tile/tile_internal.h"

namespace {

using Field = std::function<TileOrbit(double x, double y)>;

// The Newton form as written out, independently of the renderer's helpers.
double newton(double t0, double t1, double t2, double f0, double f1, double f2, double t)
{
    // Divided differences, then Horner's scheme. For t squared sampled at 0, 1, 2 (values 0, 1,
    // 4), d1 = 1 and d2 = (3 - 1) / 2 = 1, so t = 3 gives (1 * 2 + 1) * 3 + 0 = 9. The tests below
    // compare results bit for bit, so regrouping these operations would break them.
    double d1 = (f1 - f0) / (t1 - t0);
    double d2 = ((f2 - f1) / (t2 - t1) - d1) / (t2 - t0);
    return ((d2 * (t - t1)) + d1) * (t - t0) + f0;
}

Tile tile_of(double x0, double x1, double y0, double y1, const Field& f)
{
    // The edges must be set before the positions are asked for, as those are derived from the
    // tile. The pixel rectangle is a fixed 640 by 480 whatever the edges are; ChildRectangles
    // overwrites it.
    Tile t{x0, x1, y0, y1, 0, 640, 0, 480, {}, 7};
    double x[tile_orbit_count], y[tile_orbit_count];
    tile_orbit_positions(t, x, y);
    for (int k = 0; k < 9; k++)
        t.z[k] = f(x[k], y[k]);
    return t;
}

// An arbitrary smooth orbit field, not a polynomial.
TileOrbit wavy(double x, double y)
{
    return {std::sin(3 * x + 1.3 * y) + 0.2, std::cos(2.1 * x * y - y)};
}

// Three fields with three demands: equality where no operation rounds, 1e-13 at the samples of a
// field that is no polynomial, and 1e-12 at free points of a true biquadratic.
TEST(TileInterpolate, SamplesAndBiquadraticsReproduced)
{
    // Dyadic edges and small integers: every operation is exact.
    Tile exact = tile_of(-1.0, 1.0, 0.5, 2.5, [](double x, double y) {
        // The middle lines are x = 0 and y = 1.5, so all nine samples are short binary fractions:
        // sample 3, at (1, 2.5), is re = 4 + 12.5 = 16.5 and im = 2.5 - 3 = -0.5.
        return TileOrbit{4 * x + 2 * y * y, x * y - 3};
    });
    double x[tile_orbit_count], y[tile_orbit_count];
    tile_orbit_positions(exact, x, y);
    for (int k = 0; k < 9; k++) {
        TileOrbit z = tile_interpolate(exact, x[k], y[k]);
        EXPECT_EQ(z.re, exact.z[k].re) << "sample " << k;
        EXPECT_EQ(z.im, exact.z[k].im) << "sample " << k;
    }

    // Any field: every sample to rounding, sample 0 exactly.
    Tile any = tile_of(-0.7431, -0.7417, 0.1312, 0.1333, wavy);
    tile_orbit_positions(any, x, y);
    for (int k = 0; k < 9; k++) {
        TileOrbit z = tile_interpolate(any, x[k], y[k]);
        EXPECT_NEAR(z.re, any.z[k].re, 1e-13) << "sample " << k;
        EXPECT_NEAR(z.im, any.z[k].im, 1e-13) << "sample " << k;
    }
    // At sample 0 both factors t - t0 of the Newton form are zero, which leaves f0 untouched; the
    // other samples go through divisions and may round.
    EXPECT_EQ(tile_interpolate(any, x[0], y[0]).re, any.z[0].re);
    EXPECT_EQ(tile_interpolate(any, x[0], y[0]).im, any.z[0].im);

    // A full biquadratic (x^2 y^2 included) everywhere, outside the tile too.
    auto bq = [](double x, double y) {
        return TileOrbit{1.5 - x + 2 * y + 0.5 * x * y - x * x * y + 3 * x * x * y * y - y * y,
                         -0.25 + x * x - 2 * x * y * y + 0.75 * x * x * y};
    };
    // Nine samples fix the nine coefficients of a polynomial quadratic in x and in y, so the fit
    // must be the same function and hold beyond the edges: px starts at 0.1 although the tile
    // starts at 0.3.
    Tile poly = tile_of(0.3, 1.1, -0.9, -0.2, bq);
    for (double px = 0.1; px < 1.3; px += 0.07)
        for (double py = -1.0; py < 0.0; py += 0.09) {
            TileOrbit want = bq(px, py), got = tile_interpolate(poly, px, py);
            EXPECT_NEAR(got.re, want.re, 1e-12) << px << ", " << py;
            EXPECT_NEAR(got.im, want.im, 1e-12) << px << ", " << py;
        }
}

// On paper both orders give one value; in floating point they differ in the last bits. Exact
// comparison therefore pins the order: re runs along the three rows at x and then across them at
// y, im along the three columns at y and then across them at x.
TEST(TileInterpolate, ReRowsFirstImColumnsFirst)
{
    // Equal re and im at every sample: only the order of evaluation differs.
    Tile t = tile_of(-0.7431, -0.7417, 0.1312, 0.1333, [](double x, double y) {
        return TileOrbit{wavy(x, y).re, wavy(x, y).re};
    });
    TileLines l = tile_lines(t);
    const TileOrbit* z = t.z;
    int differing = 0;
    for (int i = 0; i <= 16; i++)
        for (int j = 0; j <= 16; j++) {
            double x = t.x0 + (t.x1 - t.x0) * i / 16.0, y = t.y0 + (t.y1 - t.y0) * j / 16.0;
            // Samples 0 to 3 are the corners, 4 and 7 the middles of the y0 and y1 edges, 5 and 6
            // those of the x0 and x1 edges, and 8 the centre. Each row is passed in order of x,
            // each column below in order of y.
            double r0 = newton(t.x0, l.xm, t.x1, z[0].re, z[4].re, z[1].re, x);
            double r1 = newton(t.x0, l.xm, t.x1, z[5].re, z[8].re, z[6].re, x);
            double r2 = newton(t.x0, l.xm, t.x1, z[2].re, z[7].re, z[3].re, x);
            double c0 = newton(t.y0, l.ym, t.y1, z[0].im, z[5].im, z[2].im, y);
            double c1 = newton(t.y0, l.ym, t.y1, z[4].im, z[8].im, z[7].im, y);
            double c2 = newton(t.y0, l.ym, t.y1, z[1].im, z[6].im, z[3].im, y);
            TileOrbit got = tile_interpolate(t, x, y);
            ASSERT_EQ(got.re, newton(t.y0, l.ym, t.y1, r0, r1, r2, y)) << x << ", " << y;
            ASSERT_EQ(got.im, newton(t.x0, l.xm, t.x1, c0, c1, c2, x)) << x << ", " << y;
            differing += got.re != got.im;
        }
    EXPECT_GT(differing, 0) << "no point where the two orders differ: the test proves nothing";
}

// Children come in the order low y before high y, and low x before high x within each. Pixel
// ranges are half open, so the middle column belongs to the right child alone; an odd sum rounds
// down, as 100 + 125 gives 112.
TEST(TileSplit, ChildRectangles)
{
    struct Case {
        int px0, px1, py0, py1;
        int pxm, pym;
    } cases[] = {
        {0, 640, 0, 480, 320, 240},
        {0, 800, 0, 75, 400, 37}, // upper rows 0-36, lower 37-74
        {100, 125, 300, 338, 112, 319},
    };
    for (const Case& c : cases) {
        Tile p = tile_of(-2.0, 1.0, -1.2, 1.1, wavy);
        p.px0 = c.px0, p.px1 = c.px1, p.py0 = c.py0, p.py1 = c.py1;
        Tile ch[4];
        tile_children(p, ch);
        TileLines l = tile_lines(p);
        const int want[4][4] = {{c.px0, c.pxm, c.py0, c.pym},
                                {c.pxm, c.px1, c.py0, c.pym},
                                {c.px0, c.pxm, c.pym, c.py1},
                                {c.pxm, c.px1, c.pym, c.py1}};
        // Compared exactly with the lines of tile_lines, so that two neighbours hold the very same
        // number for their common edge.
        const double edges[4][4] = {{p.x0, l.xm, p.y0, l.ym},
                                    {l.xm, p.x1, p.y0, l.ym},
                                    {p.x0, l.xm, l.ym, p.y1},
                                    {l.xm, p.x1, l.ym, p.y1}};
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(ch[k].px0, want[k][0]) << "child " << k + 1 << " of " << c.px1;
            EXPECT_EQ(ch[k].px1, want[k][1]) << "child " << k + 1 << " of " << c.px1;
            EXPECT_EQ(ch[k].py0, want[k][2]) << "child " << k + 1 << " of " << c.py1;
            EXPECT_EQ(ch[k].py1, want[k][3]) << "child " << k + 1 << " of " << c.py1;
            EXPECT_EQ(ch[k].x0, edges[k][0]);
            EXPECT_EQ(ch[k].x1, edges[k][1]);
            EXPECT_EQ(ch[k].y0, edges[k][2]);
            EXPECT_EQ(ch[k].y1, edges[k][3]);
            EXPECT_EQ(ch[k].n, p.n);
        }
    }
}

// Which parent value each child sample is: a parent sample, a quadratic along
// a parent row or column, or the biquadratic.
enum Kind { parent, row, column, centre };
// How to read an entry: {row, 0, 3} is the quadratic through parent samples 0, 4, 1 along y0,
// taken at xq3, and {column, 2, 1} the one through 1, 6, 3 along x1, taken at yq1. A parent entry
// does not use `at`, and a centre entry uses neither number.
struct From {
    Kind kind;
    int a;  // parent sample; or the line: 0, 1, 2 = y0 ym y1 / x0 xm x1
    int at; // 1: first quarter line, 3: third
};

// Indexed by child, then by the child's sample. Corners are parent samples, edge middles lie on a
// parent row or column, and only the centre needs the whole biquadratic. Child 0's right corner on
// y0, its sample 1, is the parent's edge middle, sample 4.
const From table[4][9] = {
    {{parent, 0, 0},
     {parent, 4, 0},
     {parent, 5, 0},
     {parent, 8, 0},
     {row, 0, 1},
     {column, 0, 1},
     {column, 1, 1},
     {row, 1, 1},
     {centre, 0, 0}},
    {{parent, 4, 0},
     {parent, 1, 0},
     {parent, 8, 0},
     {parent, 6, 0},
     {row, 0, 3},
     {column, 1, 1},
     {column, 2, 1},
     {row, 1, 3},
     {centre, 0, 0}},
    {{parent, 5, 0},
     {parent, 8, 0},
     {parent, 2, 0},
     {parent, 7, 0},
     {row, 1, 1},
     {column, 0, 3},
     {column, 1, 3},
     {row, 2, 1},
     {centre, 0, 0}},
    {{parent, 8, 0},
     {parent, 6, 0},
     {parent, 7, 0},
     {parent, 3, 0},
     {row, 1, 3},
     {column, 1, 3},
     {column, 2, 3},
     {row, 2, 3},
     {centre, 0, 0}},
};

// Works out each child sample by the rule in the table and demands equality to the bit. The count
// is added to, not reset, so that a caller can sum it over several tiles.
void check_child_samples(const Tile& p, int& unlike_biquadratic)
{
    Tile ch[4];
    tile_children(p, ch);
    TileLines l = tile_lines(p);
    // Sample numbers along each parent line, in increasing x for rows and increasing y for
    // columns, as newton takes them.
    const int rows[3][3] = {{0, 4, 1}, {5, 8, 6}, {2, 7, 3}};
    const int cols[3][3] = {{0, 5, 2}, {4, 8, 7}, {1, 6, 3}};
    const double centres[4][2] = {{l.xq1, l.yq1}, {l.xq3, l.yq1}, {l.xq1, l.yq3}, {l.xq3, l.yq3}};
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 9; k++) {
            const From& f = table[c][k];
            const TileOrbit* z = p.z;
            TileOrbit want{};
            double x = 0, y = 0;
            if (f.kind == parent) {
                want = z[f.a];
            } else if (f.kind == row) {
                // The wanted value needs only x; y is kept for the comparison with the biquadratic
                // further down. The column branch has it the other way round.
                const int* s = rows[f.a];
                x = f.at == 1 ? l.xq1 : l.xq3;
                y = f.a == 0 ? p.y0 : f.a == 1 ? l.ym : p.y1;
                want.re = newton(p.x0, l.xm, p.x1, z[s[0]].re, z[s[1]].re, z[s[2]].re, x);
                want.im = newton(p.x0, l.xm, p.x1, z[s[0]].im, z[s[1]].im, z[s[2]].im, x);
            } else if (f.kind == column) {
                const int* s = cols[f.a];
                x = f.a == 0 ? p.x0 : f.a == 1 ? l.xm : p.x1;
                y = f.at == 1 ? l.yq1 : l.yq3;
                want.re = newton(p.y0, l.ym, p.y1, z[s[0]].re, z[s[1]].re, z[s[2]].re, y);
                want.im = newton(p.y0, l.ym, p.y1, z[s[0]].im, z[s[1]].im, z[s[2]].im, y);
            } else {
                // The renderer's own function serves as the reference here, since the
                // TileInterpolate tests check it on its own.
                want = tile_interpolate(p, centres[c][0], centres[c][1]);
            }
            EXPECT_EQ(ch[c].z[k].re, want.re) << "child " << c + 1 << " sample " << k << " of " << p.x0;
            EXPECT_EQ(ch[c].z[k].im, want.im) << "child " << c + 1 << " sample " << k;
            if (f.kind == row || f.kind == column) {
                TileOrbit b = tile_interpolate(p, x, y);
                // On the y0 row and the x0 column the two formulas coincide, because a factor t -
                // t0 is zero. Only the middle and far lines can round differently and raise the
                // count.
                unlike_biquadratic += b.re != want.re || b.im != want.im;
            }
        }
    // Neighbours start with the same samples along their common edge.
    const struct {
        // Child and sample, twice. The first four pairs are edge middles: {0, 6, 1, 5} is the
        // point on xm at yq1. The other six are corners that meet in one parent sample, such as
        // {0, 3, 3, 0} in the centre.
        int a, ka, b, kb;
    } shared[] = {{0, 6, 1, 5}, {0, 7, 2, 4}, {1, 7, 3, 4}, {2, 6, 3, 5}, {0, 3, 3, 0},
                  {1, 2, 2, 1}, {0, 1, 1, 0}, {2, 3, 3, 2}, {0, 2, 2, 0}, {1, 3, 3, 1}};
    for (const auto& s : shared) {
        EXPECT_EQ(ch[s.a].z[s.ka].re, ch[s.b].z[s.kb].re);
        EXPECT_EQ(ch[s.a].z[s.ka].im, ch[s.b].z[s.kb].im);
    }
}

TEST(TileSplit, ChildSamples)
{
    int unlike_biquadratic = 0;
    check_child_samples(tile_of(-0.7431, -0.7417, 0.1312, 0.1333, wavy), unlike_biquadratic);
    check_child_samples(tile_of(-1.37, 0.813, -0.291, 0.977, wavy), unlike_biquadratic);
    // With edges only 1e-7 apart, differences of coordinates lose nearly half their digits to
    // cancellation, which makes a changed order of operations more likely to show.
    check_child_samples(tile_of(0.3, 0.3 + 1e-7, -0.61, -0.61 + 7e-8, wavy), unlike_biquadratic);
    // The line quadratics must be told apart from the biquadratic somewhere.
    EXPECT_GT(unlike_biquadratic, 0);
}

} // namespace
