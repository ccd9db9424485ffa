#!/usr/bin/env python3
"""One program headless on its default view with -v and -c on a shipped map.

Checks that the frame carries the map as its palette (read by the program's
own reader) and that the read-out can be read: its ink against the picture
around it in the read-out's box, as the frame shows them.
    e2e_readout.py PROGRAM MAP
"""
import os
import subprocess
import sys
import tempfile

from e2e_colormap import expected_palette, read_png
from test_maps import READOUT_CONTRAST, contrast

READOUT_INK = 15
BOX = (0, 0, 80, 18)   # x0, y0, x1, y1: "%.2g secs" drawn at (2, 1), at most 9 glyphs of 8 x 16


def main():
    program, map_path = sys.argv[1], sys.argv[2]
    name = os.path.basename(program)
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "pointer")
        with open(script, "w") as f:
            f.write("move 300 200\n")
        env = dict(os.environ, VPC_DISPLAY="headless", VPC_MOUSE=script, VPC_FRAMES=work)
        run = subprocess.run([program, "-v", "-c", map_path], env=env, capture_output=True,
                             text=True, timeout=300)
        if run.returncode != 0:
            sys.exit(f"FAIL: {name} ended with {run.returncode}\n{run.stderr}")
        width, _, palette, pixels = read_png(os.path.join(work, f"{name}-000.png"))

    if palette != expected_palette(map_path):
        sys.exit(f"FAIL: the frame's palette is not {os.path.basename(map_path)}")
    x0, y0, x1, y1 = BOX
    box = [pixels[y * width + x] for y in range(y0, y1) for x in range(x0, x1)]
    ink = sum(1 for p in box if p == READOUT_INK)
    around = sorted(contrast(palette[READOUT_INK], palette[p]) for p in box if p != READOUT_INK)
    if ink < 40:
        sys.exit(f"FAIL: only {ink} pixels of read-out ink")
    # A tenth of the box may be a band that happens to come close to the ink.
    figure = around[len(around) // 10]
    print(f"{name} -v -c {os.path.basename(map_path)}: read-out contrast {figure:.2f} "
          f"over nine tenths of its box (worst {around[0]:.2f}), at least {READOUT_CONTRAST}")
    if figure < READOUT_CONTRAST:
        sys.exit("FAIL: the read-out cannot be read over the picture")


if __name__ == "__main__":
    main()
