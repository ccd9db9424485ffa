#!/usr/bin/env python3
"""Writes the colour maps in this folder: NAME.map, 256 lines of "red green blue".

Values run 0 to 255, four times the DAC's scale. Line k colours every pixel
whose iteration count is k mod 256, and the two programs see the counts very
differently:
- traceview's whole set (limit 152) is mostly counts 1 to 8: count 1 in the
  corners, count 2 a ring of 40 % of the picture, then ever thinner rings
  down to the boundary, where counts 9 to 152 draw the filaments;
- tileview's deep default view has counts of about 5,400 to 10,000: its calm
  background is entries 20 to 100 and its filaments cycle through all 256.
So entries 1 to 8 are traceview's outside, entries 20 to 100 tileview's
background, and the maps come back to black at 255 so that the cycle joins
entry 0 without a seam.

Entry 0 colours the inside of the set and stays black. Three entries also
serve the programs' own drawing and keep the rules that check_rules() holds
(contrast as the ratio of relative luminances, each plus 0.05, of the
colours as the screen shows them):
- the pointer's outline is entry 1 and its fill entry 2: on every entry of
  the map the one or the other reaches POINTER_CONTRAST, which holds when
  1 and 2 are POINTER_CONTRAST squared apart; entry 1 is a near-black shade
  of the map's hue, entry 2 a mid tone of it, so count 2's wide ring is not
  a glaring white one;
- the -v read-out is entry 15, white, and reaches READOUT_CONTRAST over
  each of traceview's outer bands (entries 1 to 8), where it is drawn.
The two rules leave entry 2 little room: dark enough for the read-out,
light enough to stand out from the outline.

Run it from anywhere: python3 maps/make-maps.py [FOLDER]
(FOLDER defaults to this one; the tests write a copy elsewhere and compare.)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
POINTER_CONTRAST = 2.5
READOUT_CONTRAST = 3.0
OUTER_BANDS = range(1, 9)
OUTLINE, FILL, READOUT = 1, 2, 15


def clamp(v):
    return max(0, min(255, int(round(v))))


def luminance(rgb):
    """Relative luminance of an sRGB colour on the 0 to 255 scale."""
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def shown(rgb):
    """The colour on the screen: the DAC's 6 bits (a quarter, rounded) widened to 8."""
    def dac(v):
        d = min(63, int(v * 0.25 + 0.5))
        return (d << 2) | (d >> 4)
    return tuple(dac(v) for v in rgb)


def contrast(a, b):
    la, lb = sorted((luminance(shown(a)), luminance(shown(b))))
    return (lb + 0.05) / (la + 0.05)


def mix(a, b, f):
    return tuple(x + (y - x) * f for x, y in zip(a, b))


def stops(points):
    """Entries 1 to 255, piecewise linear through (index, (r, g, b)) points."""
    table = {}
    for (i0, c0), (i1, c1) in zip(points, points[1:]):
        for i in range(i0, i1 + 1):
            table[i] = mix(c0, c1, (i - i0) / (i1 - i0))
    assert sorted(table) == list(range(1, 256)), "stops must run from 1 to 255"
    return lambda i: table[i]


# A walk round the colour wheel: violet outer bands, then teal, green and
# yellow through tileview's background, orange and crimson in its filaments.
gradient = stops([
    (1, (4, 4, 20)),
    (2, (151, 126, 229)), (8, (100, 70, 180)),
    (12, (170, 220, 255)), (15, (255, 255, 255)), (16, (200, 240, 240)),
    (22, (20, 100, 130)), (60, (26, 124, 74)), (100, (150, 150, 30)),
    (150, (240, 120, 30)), (200, (220, 40, 90)), (222, (250, 200, 230)),
    (240, (110, 30, 120)), (255, (10, 6, 30))])


fire = stops([
    (1, (8, 2, 0)),                           # corners, pointer outline
    (2, (221, 110, 59)), (4, (206, 80, 30)), (8, (150, 34, 8)),
    (12, (240, 150, 60)), (15, (255, 255, 255)), (16, (255, 226, 150)),
    (22, (150, 24, 4)), (60, (196, 34, 4)), (100, (214, 66, 6)),
    (150, (250, 150, 20)), (200, (255, 232, 120)), (222, (255, 252, 236)),
    (240, (170, 60, 10)), (255, (40, 6, 2))])

ice = stops([
    (1, (0, 3, 12)),
    (2, (81, 146, 213)), (4, (60, 120, 200)), (8, (24, 64, 150)),
    (12, (130, 200, 240)), (15, (255, 255, 255)), (16, (190, 232, 252)),
    (22, (10, 44, 120)), (60, (16, 72, 160)), (100, (24, 110, 196)),
    (150, (60, 176, 230)), (200, (180, 234, 252)), (222, (248, 254, 255)),
    (240, (40, 100, 170)), (255, (4, 12, 36))])

greys = stops([
    (1, (2, 2, 2)),
    (2, (141, 141, 141)), (8, (84, 84, 84)),
    (12, (190, 190, 190)), (15, (255, 255, 255)), (16, (220, 220, 220)),
    (22, (50, 50, 50)), (100, (110, 110, 110)),
    (200, (228, 228, 228)), (222, (252, 252, 252)), (240, (90, 90, 90)), (255, (16, 16, 16))])

# For traceview's whole set: its outer rings run through the colours of a
# sunset; tileview's background is indigo and violet.
dusk = stops([
    (1, (8, 2, 14)),
    (2, (192, 122, 144)), (4, (196, 102, 66)), (6, (172, 128, 36)), (8, (90, 140, 80)),
    (11, (60, 150, 170)), (15, (255, 255, 255)), (16, (200, 220, 250)),
    (22, (40, 30, 110)), (60, (70, 40, 150)), (100, (120, 60, 170)),
    (150, (200, 90, 160)), (200, (250, 170, 150)), (222, (255, 240, 220)),
    (240, (120, 40, 90)), (255, (16, 6, 24))])

# Every entry but the inside's lit, so that black on the screen is the set
# alone: the outline is a navy, not a black, and the wheel of mid and light
# tones never comes near black, deep in a zoom where counts take every entry;
# tileview's background (20 to 100) stays mid-toned under the white read-out.
daylight = stops([
    (1, (0, 0, 88)),
    (2, (150, 90, 200)), (4, (200, 90, 90)), (6, (190, 120, 40)), (8, (60, 130, 90)),
    (12, (170, 220, 255)), (15, (255, 255, 255)), (16, (200, 240, 240)),
    (22, (50, 110, 170)), (60, (60, 130, 80)), (100, (170, 110, 40)),
    (150, (240, 140, 90)), (200, (220, 120, 180)), (240, (150, 140, 230)), (255, (110, 150, 220))])

# Eight mid-tone colours far apart in hue, one per index: neighbouring counts
# always differ, which shows every iteration band; entries 1, 2 and 15 break
# the cycle for the pointer and the read-out.
BANDS = [(214, 40, 40), (200, 110, 0), (40, 150, 40), (0, 140, 150),
         (60, 90, 230), (180, 50, 190), (130, 130, 130), (150, 120, 60)]


def bands_entry(i):
    return BANDS[i % len(BANDS)]


MAPS = {
    "gradient": ("violet, teal, green, yellow, orange, crimson", gradient),
    "fire": ("embers: deep red through orange to white-hot", fire),
    "ice": ("deep blue through sky blue to white", ice),
    "greys": ("dark grey to white", greys),
    "dusk": ("a sunset on the outer bands, indigo and violet inside", dusk),
    "bands": ("eight mid-tone colours in turn", bands_entry),
    "daylight": ("lit throughout: black is the inside alone", daylight),
}

# The maps whose entries but 0 all stand apart from black: the outline by
# OUTLINE_LIT, every other entry by LIT (contrast with black).
INSIDE_ALONE_BLACK = {"daylight"}
OUTLINE_LIT, LIT = 1.1, 3.0

SPECIAL = {
    "bands": {OUTLINE: (4, 4, 4), FILL: (141, 141, 141), READOUT: (255, 255, 255)},
}


def entries(name, colour_at_index):
    table = [(0, 0, 0)] + [tuple(clamp(v) for v in colour_at_index(i)) for i in range(1, 256)]
    for index, rgb in SPECIAL.get(name, {}).items():
        table[index] = rgb
    return table


def check_rules(name, table):
    """The pointer and the read-out rules of the module text; returns their worst figures."""
    pointer = min(max(contrast(rgb, table[OUTLINE]), contrast(rgb, table[FILL])) for rgb in table)
    readout = min(contrast(table[READOUT], table[k]) for k in OUTER_BANDS)
    assert pointer >= POINTER_CONTRAST, f"{name}: the pointer reaches only {pointer:.2f}"
    assert readout >= READOUT_CONTRAST, f"{name}: the read-out reaches only {readout:.2f}"
    if name in INSIDE_ALONE_BLACK:
        black = (0, 0, 0)
        assert contrast(table[OUTLINE], black) >= OUTLINE_LIT, f"{name}: the outline is black"
        darkest = min(contrast(rgb, black) for rgb in table[2:])
        assert darkest >= LIT, f"{name}: an entry is only {darkest:.2f} from black"
    return pointer, readout


def write(folder, name, description, table):
    lines = []
    for k, rgb in enumerate(table):
        line = " ".join(str(v) for v in rgb)
        if k == 0:
            # The reader ignores whatever follows the third number of a line.
            line += f"    {name}: {description} (maps/make-maps.py)"
        lines.append(line)
    assert len(lines) == 256
    with open(os.path.join(folder, name + ".map"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    for name, (description, colour_at_index) in MAPS.items():
        table = entries(name, colour_at_index)
        pointer, readout = check_rules(name, table)
        write(folder, name, description, table)
        print(f"{name}: pointer {pointer:.2f}, read-out {readout:.2f}")
