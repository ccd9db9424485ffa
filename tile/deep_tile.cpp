// tileview past the end of doubles: the tile procedure of tile/lockstep.h
// on differences. The nine sample orbits and four test orbits advance in
// lockstep as differences from the reference orbit, the interpolation test
// compares the test orbits' differences with the samples' interpolated ones
// (so the tolerance measures what varies across the tile), tiles split as
// ever, and pixels are finished from interpolated differences by the deep
// kernel. An orbit that would rebase ends the lockstep for its tile, so an
// interpolation never mixes two places on the reference.
//
// Every stage runs on every processor through the tile tree
// (tile/tile_tree.h). The deep kernel's result does not depend on the hint
// (its early stop gives exactly the limit's count), so every piece is
// entered with the same hint, none is finished again, and the pixels are
// the serial render's.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "deep/far.h"
#include "deep/far_number.h"
#include "deep/reference.h"
#include "deep/steps.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tile/deep_finish.h"
#include "tile/deep_tile.h"
#include "tile/lockstep.h"
#include "tile/tile.h"
#include "tile/tile_internal.h"
#include "tile/tile_tree.h"
#include "view/deep_view.h"

namespace {

using R = long double;
constexpr int orbits = tile_orbit_count;

// A component fails when it strays from the test orbit's by more than the
// tolerance of that component of the orbit's difference, or of a sixteenth
// of the difference's size where the component passes near 0 (a bare ratio
// there holds the tile to a tolerance of nothing and splits it for naught).
// NaN or infinity anywhere fails it.
bool component_fails(R p, R e, R size)
{
    const R bound = tolerance_by_width * size;
    return !(std::fabs(p - e) <= bound) || !std::isfinite(bound);
}

// Past the 80-bit range a tile's orbits are mantissas in units of 2^e,
// the same for all thirteen (the interpolation test compares them with one
// another, so it does not change). While |d| stays below 2^-16000 and no
// reference point of the way is small, a step is d' = 2 Z d + dc; a tile
// stops where that would no longer hold and its children start from new
// units, or from plain values once |d| is well inside the 80-bit range.
constexpr int64_t plain_from_exponent = -16300;
constexpr int64_t mantissa_room = 8000;

// The tile the lockstep entered last on this thread, for its orbits' start.
thread_local int64_t entering_e = 0, entering_n = 0;

// New units for a child's samples: their largest part about 1.
void renew_units(DeepTile& t)
{
    R a = 0;
    for (const DeepOrbit& z : t.z)
        a = std::fmax(a, std::fmax(std::fabs(z.re), std::fabs(z.im)));
    if (!(a > 0) || !std::isfinite(a))
        return;
    const int k = std::ilogb(a);
    const bool plain = t.e + k >= plain_from_exponent;
    // Two shifts: far_scale bounds one, and the parts may be far from 1.
    const int64_t rest = plain ? t.e + k : 0;
    for (DeepOrbit& z : t.z)
        z = {far_scale(far_scale(z.re, -k), rest), far_scale(far_scale(z.im, -k), rest)};
    t.e = plain ? 0 : t.e + k;
}

struct DeepTiles {
    using Tile = DeepTile;
    using Tree = TileTree<DeepTiles>;
    struct Orbits {
        R re[orbits], im[orbits];
        R dcx[orbits], dcy[orbits]; // the orbits' places, in the orbits' units
        bool far;                   // in units of 2^e, not plain values
        int64_t e, next_tiny;
        R limit; // of every part of a far orbit
    };
    static bool defer(const DeepTile& t)
    {
        entering_e = t.e;
        entering_n = t.n;
        return Tree::defer(t);
    }
    static void leaf(const DeepTile& t) { Tree::leaf(t); }
    static void fill_inside(const DeepTile& t)
    {
        tile_counters.inside_fills++;
        for (int row = t.py0; row < t.py1; row++)
            shade_fill_span(row, t.px0, t.px1 - 1, 0);
    }
    static void split(const DeepTile& t)
    {
        tile_counters.splits++;
        DeepTile child[4];
        deep_tile_children(t, child);
        for (DeepTile& c : child) {
            c.e = t.e;
            if (c.e)
                renew_units(c);
            tile_lockstep<DeepTiles>(c);
        }
    }
    static void start(Orbits& o, const R* cx, const R* cy)
    {
        o.far = false;
        if (!deep_far_active()) {
            for (int k = 0; k < orbits; k++) {
                o.dcx[k] = cx[k] * deep_tile_unit;
                o.dcy[k] = cy[k] * deep_tile_unit;
            }
            return;
        }
        o.far = entering_e != 0;
        o.e = entering_e;
        o.next_tiny = deep_far_next_tiny(entering_n);
        o.limit = std::scalbn(R(1), int(std::min(mantissa_room, deep_far_step_exponent - o.e)));
        const int64_t shift = deep_far_unit_exponent - o.e;
        for (int k = 0; k < orbits; k++) {
            o.dcx[k] = far_scale(cx[k] * deep_tile_unit, shift);
            o.dcy[k] = far_scale(cy[k] * deep_tile_unit, shift);
        }
    }
    // At the reference's end no orbit can step without rebasing.
    static bool can_step(int64_t n) { return n < deep_reference_length - 1; }
    static TileStepEnd far_step(Orbits& o, int64_t n)
    {
        const DeepPoint* const ref = deep_reference;
        const R zr2 = ref[n - 1].re + ref[n - 1].re, zi2 = ref[n - 1].im + ref[n - 1].im;
        // z = Z to the bit: no orbit escapes or rebases; it stops before a
        // small reference point and before leaving its units' room.
        bool ends = n >= o.next_tiny || n == deep_reference_length - 1;
        for (int k = 0; k < orbits; k++) {
            const R nr = (zr2 * o.re[k] - zi2 * o.im[k]) + o.dcx[k];
            const R ni = (zr2 * o.im[k] + zi2 * o.re[k]) + o.dcy[k];
            ends |= !(std::fmax(std::fabs(nr), std::fabs(ni)) < o.limit); // NaN as well
            o.re[k] = nr;
            o.im[k] = ni;
        }
        return {false, ends};
    }
    static TileStepEnd step(Orbits& o, const R* cx, const R* cy, int64_t n)
    {
        if (o.far)
            return far_step(o, n);
        // Plain values in a view past the 80-bit range: an orbit passing so
        // near 0 that its difference would come below 2^-16000 (where dc,
        // dropped here, could count) ends the lockstep.
        if (deep_far_active())
            return plain_step<true>(o, cx, cy, n);
        return plain_step<false>(o, cx, cy, n);
    }
    template <bool Guard>
    static TileStepEnd plain_step(Orbits& o, const R*, const R*, int64_t n)
    {
        const DeepPoint* const ref = deep_reference;
        const R zr2 = ref[n - 1].re + ref[n - 1].re, zi2 = ref[n - 1].im + ref[n - 1].im;
        // Loaded once: the orbits' stores could alias the reference for all
        // the compiler knows.
        const R next_re = ref[n].re, next_im = ref[n].im;
        bool escaped = false, rebases = n == deep_reference_length - 1;
        for (int k = 0; k < orbits; k++) {
            // d' = (2Z + d) d + dc, and the full value for the tests.
            const R tr = zr2 + o.re[k], ti = zi2 + o.im[k];
            const R nr = (tr * o.re[k] - ti * o.im[k]) + o.dcx[k];
            const R ni = (tr * o.im[k] + ti * o.re[k]) + o.dcy[k];
            const R zr = next_re + nr, zi = next_im + ni;
            const R s = zr * zr + zi * zi;
            escaped |= !(s <= kernel_escape_norm); // NaN as well
            rebases |= s < nr * nr + ni * ni;
            if constexpr (Guard)
                rebases |= !(std::fabs(nr) + std::fabs(ni) >= 0x1p-16000L);
            o.re[k] = nr;
            o.im[k] = ni;
        }
        return {escaped, rebases};
    }
    static constexpr bool jumps = true;
    static constexpr int64_t jump_retry = deep_step_shortest;
    // Every orbit's difference within the step's radius: no orbit escapes or
    // rebases within it, and each lands where iterating would, to rounding.
    static int64_t jump_length(const Orbits& o, int64_t n)
    {
        if (!deep_steps_ready())
            return 0;
        int j = deep_steps_top_level(n);
        if (j < 0)
            return 0;
        R size = 0;
        for (int k = 0; k < orbits; k++) {
            const R s = std::fabs(o.re[k]) + std::fabs(o.im[k]);
            if (!(s <= size))
                size = s; // NaN as well, which no radius takes
        }
        // Past the 80-bit range, a size in the orbits' units.
        if (o.far)
            size = far_scale(size, o.e);
        if (!(size < deep_steps.widest))
            return 0;
        for (; j >= 0; j--) {
            const int64_t length = deep_step_shortest << j;
            if (n + length <= max_iter && size < deep_steps_entry(n, j).radius)
                return length;
        }
        return 0;
    }
    static void jump(Orbits& o, int64_t n, int64_t length)
    {
        const DeepStep& s =
            deep_steps_entry(n, std::countr_zero(uint64_t(length / deep_step_shortest)));
        for (int k = 0; k < orbits; k++)
            deep_step_apply(s, o.re[k], o.im[k], o.dcx[k], o.dcy[k]);
        if (o.far)
            o.next_tiny = deep_far_next_tiny(n + length);
    }
    static bool fails(R p, R e, R other)
    {
        const R size = std::fabs(e), floor = (size + std::fabs(other)) * R(1.0 / 16);
        // fmax of the two, inline (libm's is a call): both are +0 or more,
        // and a NaN gives way to the other.
        return component_fails(p, e, size < floor || size != size ? floor : size);
    }

    // A leaf high on the lanes in doubles, two rows on 80 bits; the tables
    // are sized at set-up for the most pieces.
    static int band_rows(int) { return deep_finish_band(); }
    // A deep count does not depend on the hint, but the work does: every
    // piece enters with the same one, so that the work is the same on any
    // processor. A piece leaves its last call's hint, whatever it entered with.
    static void finish(const DeepTile& t, int first, int end)
    {
        inside_hint = 1;
        deep_far_tile_exponent = t.e;
        deep_finish_rows(t, first, end);
    }
    static void finish_leaf(const DeepTile& t)
    {
        const int band = deep_finish_band();
        for (int first = t.py0; first < t.py1; first += band)
            finish(t, first, std::min(first + band, t.py1));
    }
    static uint8_t predict(const DeepTile*, int, uint8_t) { return 1; }
    static uint8_t enters_with(uint8_t) { return 1; }
    static bool mispredict() { return false; }
};

} // namespace

long double deep_tile_unit = 1;

void deep_tile_setup() { DeepTiles::Tree::setup(screen.height); }

void tile_render_deep()
{
    const DeepFrame& f = deep_frame;
    // Powers of two scale every coordinate and coefficient exactly.
    const int span = std::min(std::ilogb(f.maxr - f.minr), std::ilogb(f.neg_mini - f.neg_maxi));
    const int scale = span < deep_tile_span_exponent ? deep_tile_span_exponent - span : 0;
    deep_tile_unit = std::ldexp(1.0L, -scale);
    const R to_tile = std::ldexp(1.0L, scale);
    DeepTile root = tile_root<DeepTile>(f.minr * to_tile, f.maxr * to_tile, f.neg_maxi * to_tile,
                                        f.neg_mini * to_tile, screen.width, screen.height);
    // z_1 = c: every sample's difference from Z_1 = C is its own position.
    for (DeepOrbit& z : root.z)
        z = {z.re * deep_tile_unit, z.im * deep_tile_unit};
    root.e = deep_far_unit_exponent;
    deep_finish_begin();
    // The banked frame's one bank register is the card's: it stays serial.
    if (screen.linear && DeepTiles::Tree::fits(screen.height))
        DeepTiles::Tree::render(root, screen.height);
    else
        tile_lockstep<DeepTiles>(root);
}
