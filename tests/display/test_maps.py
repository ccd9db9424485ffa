#!/usr/bin/env python3
"""The shipped colour maps: what the generator writes, every line in range, and
the pointer's and the read-out's entries visible on the map's own bands.
    test_maps.py MAPS_FOLDER
Contrast is the ratio of relative luminances, each plus 0.05, of the colours
as the screen shows them (the DAC's 6 bits widened to 8).
"""
import filecmp
import os
import subprocess
import sys
import tempfile

from e2e_colormap import expected_palette

POINTER_CONTRAST = 2.5     # outline or fill against every entry
READOUT_CONTRAST = 3.0     # entry 15 against traceview's outer bands
OUTER_BANDS = range(1, 9)  # counts 1 to 8: the corners and rings of the whole set
LARGEST_WRAP_STEP = 40     # entry 255 to entry 0, per channel, in the smooth maps
CYCLES_BY_DESIGN = {"bands", "daylight"}
# Maps on which black is the inside alone: every other entry stands apart
# from black, the pointer's outline by at least OUTLINE_LIT.
INSIDE_ALONE_BLACK = {"daylight"}
OUTLINE_LIT, LIT = 1.1, 3.0


def luminance(rgb):
    channels = []
    for v in rgb:
        s = v / 255
        channels.append(s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4)
    return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2]


def contrast(a, b):
    dark, light = sorted((luminance(a), luminance(b)))
    return (light + 0.05) / (dark + 0.05)


def lines_in_range(path):
    """Faults of the file's lines: each must start with three integers 0 to 255."""
    with open(path, newline="") as f:
        lines = f.read().split("\n")
    faults = [] if lines[-1] == "" and len(lines) == 257 else [f"{len(lines) - 1} lines"]
    for number, line in enumerate(lines[:-1], 1):
        fields = line.split()[:3]
        if len(fields) < 3 or not all(v.isdigit() and int(v) <= 255 for v in fields):
            faults.append(f"line {number}: {line!r}")
    return faults


def figures(palette):
    pointer = min(max(contrast(c, palette[1]), contrast(c, palette[2])) for c in palette)
    readout = min(contrast(palette[15], palette[k]) for k in OUTER_BANDS)
    return pointer, readout


def main():
    folder = sys.argv[1]
    failures = []
    shipped = sorted(p for p in os.listdir(folder) if p.endswith(".map"))
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, os.path.join(folder, "make-maps.py"), work],
                       check=True, capture_output=True)
        made = sorted(p for p in os.listdir(work) if p.endswith(".map"))
        if made != shipped:
            failures.append(f"the generator makes {made}, the folder holds {shipped}")
        for name in set(made) & set(shipped):
            if not filecmp.cmp(os.path.join(work, name), os.path.join(folder, name), shallow=False):
                failures.append(f"{name} is not what the generator writes")

    for name in shipped:
        path = os.path.join(folder, name)
        faults = lines_in_range(path)
        if faults:
            failures.append(f"{name}: " + "; ".join(faults[:4]))
            continue
        palette = expected_palette(path)
        pointer, readout = figures(palette)
        wrap = max(abs(a - b) for a, b in zip(palette[255], palette[0]))
        print(f"{name}: pointer {pointer:.2f} (at least {POINTER_CONTRAST}), read-out "
              f"{readout:.2f} (at least {READOUT_CONTRAST}), step from 255 to 0: {wrap}")
        if pointer < POINTER_CONTRAST:
            failures.append(f"{name}: the pointer shows on some entry at only {pointer:.2f}")
        if readout < READOUT_CONTRAST:
            failures.append(f"{name}: the read-out shows on an outer band at only {readout:.2f}")
        if name[:-4] in INSIDE_ALONE_BLACK:
            darkest = min(contrast(c, (0, 0, 0)) for c in palette[2:])
            outline = contrast(palette[1], (0, 0, 0))
            print(f"{name}: black is the inside alone: outline {outline:.2f} from black, "
                  f"the other entries at least {darkest:.2f}")
            if outline < OUTLINE_LIT or darkest < LIT:
                failures.append(f"{name}: an entry but the inside's is black or nearly")
        if name[:-4] not in CYCLES_BY_DESIGN and wrap > LARGEST_WRAP_STEP:
            failures.append(f"{name}: a seam of {wrap} where the counts wrap at 256")
    if failures:
        sys.exit("FAIL: " + "\nFAIL: ".join(failures))


if __name__ == "__main__":
    main()
