#!/usr/bin/env python3
"""Writes the colour maps in this folder: NAME.map, 256 lines of "red green blue".

Values run 0 to 255, four times the DAC's scale. Index 0 is the colour of the
points inside the set and stays black. Indices 1 and 2 are also the pointer's
outline and fill, so every map keeps 1 dark and 2 light to leave the pointer
visible on any picture. The colour of a pixel is its iteration count mod 256,
so the maps are built to run on smoothly from 255 round to 3.

Run it from anywhere: python3 maps/make-maps.py
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
POINTER_OUTLINE = (16, 16, 16)
POINTER_FILL = (240, 240, 240)
FIRST = 3                   # first index that the map itself colours
COUNT = 256 - FIRST


def clamp(v):
    return max(0, min(255, int(round(v))))


def ramp(stops, t):
    """Piecewise-linear colour at t in [0, 1] through (position, (r, g, b)) stops."""
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            f = 0.0 if p1 == p0 else (t - p0) / (p1 - p0)
            return tuple(a + (b - a) * f for a, b in zip(c0, c1))
    return stops[-1][1]


def cyclic(stops):
    """A ramp that comes back to its first colour, so that index 255 meets index 3."""
    return lambda t: ramp(stops + [(1.0, stops[0][1])], t)


def gradient(t):
    # Three cosine waves out of phase: a smooth walk round the colour wheel,
    # twice, so that shallow pictures with few iterations still see every hue.
    return tuple(127.5 + 127.5 * math.cos(2 * math.pi * (2 * t + phase))
                 for phase in (0.0, 1 / 3, 2 / 3))


fire = cyclic([(0.0, (32, 0, 0)), (0.3, (200, 24, 0)), (0.55, (255, 150, 0)),
               (0.75, (255, 240, 120)), (0.85, (255, 255, 240))])

ice = cyclic([(0.0, (0, 8, 40)), (0.35, (0, 70, 170)), (0.6, (40, 180, 230)),
              (0.8, (200, 240, 255)), (0.9, (255, 255, 255))])

greys = cyclic([(0.0, (40, 40, 40)), (0.5, (255, 255, 255))])

# Eight colours far apart, one per index: neighbouring counts always differ,
# which shows every iteration band.
BANDS = [(255, 0, 0), (255, 255, 0), (0, 200, 0), (0, 255, 255),
         (0, 0, 255), (255, 0, 255), (255, 255, 255), (100, 100, 100)]


def bands_entry(i):
    return BANDS[i % len(BANDS)]


def entries(colour_at_index):
    yield (0, 0, 0)
    yield POINTER_OUTLINE
    yield POINTER_FILL
    for i in range(FIRST, 256):
        yield colour_at_index(i)


def by_position(colour):
    return lambda i: colour((i - FIRST) / COUNT)


MAPS = {
    "gradient": ("a smooth walk twice round the colour wheel", by_position(gradient)),
    "fire": ("dark red through orange and yellow to white and back", by_position(fire)),
    "ice": ("deep blue through cyan to white and back", by_position(ice)),
    "greys": ("dark grey to white and back", by_position(greys)),
    "bands": ("eight contrasting colours in turn", bands_entry),
}


def write(name, description, colour_at_index):
    lines = []
    for k, rgb in enumerate(entries(colour_at_index)):
        line = " ".join(str(clamp(v)) for v in rgb)
        if k == 0:
            # The reader ignores whatever follows the third number of a line.
            line += f"    {name}: {description} (maps/make-maps.py)"
        lines.append(line)
    assert len(lines) == 256
    with open(os.path.join(HERE, name + ".map"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    for name, (description, colour_at_index) in MAPS.items():
        write(name, description, colour_at_index)
