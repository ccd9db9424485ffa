#!/usr/bin/env python3
"""One program headless with -c on a shipped colour map and two clicks at one pixel.

Checks that every captured frame carries the map as its palette, that the
left click changed the picture, and that the right click at the same pixel
brought the first window back: the third frame matches the first but for a
few pixels of rounding.
    e2e_colormap.py PROGRAM MAP [PROGRAM ARGUMENTS...]
A deep window loses its last bits in the zoom formulas and comes back shifted
by a visible fraction of a pixel, so the tests pass a shallow one.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

CLICK = (200, 150)
MOST_PIXELS_CHANGED_BY_ROUNDING = 0.002   # of the frame


def read_png(path):
    """Width, height, palette (list of (r, g, b)) and pixel bytes of an 8-bit indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            assert (depth, colour_type) == (8, 3), f"{path}: not 8-bit indexed"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    pixels, previous = bytearray(), bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up = previous[x]
            up_left = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                row[x] = (row[x] + pred) & 255
        pixels += row
        previous = row
    return width, height, palette, bytes(pixels)


def expected_palette(map_path):
    """The map through the DAC (a quarter, rounded, pinned to 6 bits) and widened to 8 bits."""
    entries = []
    with open(map_path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3:
                entries.append(tuple(int(v) for v in fields[:3]))
    assert len(entries) >= 256, f"{map_path}: {len(entries)} entries"
    palette = []
    for rgb in entries[:256]:
        dac = [max(0, min(63, int(v * 0.25 + 0.5))) for v in rgb]
        palette.append(tuple((d << 2) | (d >> 4) for d in dac))
    return palette


def main():
    program, map_path, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
    name = os.path.basename(program)
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "clicks")
        with open(script, "w") as f:
            f.write(f"left {CLICK[0]} {CLICK[1]}\nright {CLICK[0]} {CLICK[1]}\n")
        env = dict(os.environ, VPC_DISPLAY="headless", VPC_MOUSE=script, VPC_FRAMES=work)
        run = subprocess.run([program, "-c", map_path] + arguments, env=env, capture_output=True,
                             text=True, timeout=600)
        if run.returncode != 0:
            sys.exit(f"FAIL: {name} ended with {run.returncode}\n{run.stderr}")
        frames = sorted(p for p in os.listdir(work) if p.startswith(name + "-") and p.endswith(".png"))
        if len(frames) != 3:
            sys.exit(f"FAIL: {len(frames)} frames captured, 3 expected\n{run.stderr}")
        first, zoomed, back = (read_png(os.path.join(work, p)) for p in frames)

    want = expected_palette(map_path)
    for frame_name, frame in zip(frames, (first, zoomed, back)):
        if frame[2] != want:
            wrong = [i for i in range(256) if frame[2][i:i + 1] != want[i:i + 1]]
            sys.exit(f"FAIL: {frame_name}'s palette is not the map's at entries {wrong[:8]}")
    pixels = first[0] * first[1]
    changed_by_zoom = sum(a != b for a, b in zip(first[3], zoomed[3]))
    if changed_by_zoom < pixels // 10:
        sys.exit(f"FAIL: the left click changed only {changed_by_zoom} pixels")
    differing = sum(a != b for a, b in zip(first[3], back[3]))
    print(f"{name} -c {os.path.basename(map_path)}: palette matches; zoom changed "
          f"{changed_by_zoom} pixels; after in and out {differing} of {pixels} differ")
    if differing > pixels * MOST_PIXELS_CHANGED_BY_ROUNDING:
        sys.exit("FAIL: the zoom out did not bring the first window back")


if __name__ == "__main__":
    main()
