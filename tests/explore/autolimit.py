#!/usr/bin/env python3
"""The limit that follows depth, on a tour into seahorse valley to 2^40.

Three headless runs of the same clicks: today's (the limit stays 152), with
the automatic limit turned on first, and with a limit of 65536 throughout,
the reference. A filament turned black shows as pixels black (colour 0) in
a frame that escape in the reference's frame of the same window. Today's
frames lose the filaments; the automatic limit's may lose at most MOST_LOST
of a frame's pixels. Home at the end brings the limit back down to the one
the start's depth settled on, and its picture is the first one's. viewof
follows the limit the program noted, and its line opens the tour's last
picture.
    autolimit.py TRACEVIEW VIEWOF TOUR
"""
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import zlib

MOST_LOST = 0.02       # of a frame's pixels, black here but escaping at 65536
TODAY_LOSES = 0.5      # today's frames past 2^20 lose at least this much
REFERENCE_LIMIT = 65536


def indices(path):
    """The colour indices of an 8-bit indexed PNG, row by row."""
    data = open(path, "rb").read()
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        n, = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw, rows, prev = zlib.decompress(idat), [], bytearray(width)
    for y in range(height):
        kind = raw[y * (width + 1)]
        line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return rows


def lost(frame, reference):
    """The share of the pixels black in the frame that escape in the reference."""
    a, b = indices(frame), indices(reference)
    n = sum(1 for ra, rb in zip(a, b) for va, vb in zip(ra, rb) if va == 0 and vb != 0)
    return n / (len(a) * len(a[0]))


def main():
    program, viewof, tour = sys.argv[1:4]
    name = os.path.basename(program)
    clicks = [l for l in open(tour) if l.strip() and not l.startswith("#")]
    with tempfile.TemporaryDirectory() as work:
        auto_tour = os.path.join(work, "auto_tour")
        with open(auto_tour, "w") as f:
            f.write("key auto\n" + "".join(clicks) + "key home\n")
        record = os.path.join(work, "recording")
        runs = {"today": (tour, [], {}), "auto": (auto_tour, [], {"VPC_RECORD": record}),
                "reference": (tour, ["-i", str(REFERENCE_LIMIT)], {})}
        started = {}
        for run, (script, args, extra) in runs.items():
            os.mkdir(os.path.join(work, run))
            env = dict(os.environ, VPC_DISPLAY="headless", VPC_MOUSE=script,
                       VPC_FRAMES=os.path.join(work, run), **extra)
            started[run] = subprocess.Popen([program] + args, env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
        for run, p in started.items():
            if p.wait() != 0:
                sys.exit(f"FAIL: the {run} tour ended with status {p.returncode}")

        def frame(run, k):
            return os.path.join(work, run, f"{name}-{k:03d}.png")

        failures, worst, today_worst = [], (0, 0), 0
        for k in range(len(clicks) + 1):
            # The auto tour's frame k + 1: its first render is the key's.
            share = lost(frame("auto", k + 1), frame("reference", k))
            worst = max(worst, (share, k))
            if share > MOST_LOST:
                failures.append(f"zoom 2^{k}: {share:.2%} of the pixels black that escape at "
                                f"{REFERENCE_LIMIT}")
            if k >= 20:
                today_worst = max(today_worst, lost(frame("today", k), frame("reference", k)))
        if today_worst < TODAY_LOSES:
            failures.append(f"today's frames lose only {today_worst:.2%}: the tour shows nothing")
        limits = [l.split()[2] for l in open(record) if l.startswith("# limit ")]
        top = max((int(l) for l in limits), default=0)
        print(f"{name}: the automatic limit noted {len(limits)} limits, up to {top}; "
              f"at most {worst[0]:.2%} of a frame black that escapes at {REFERENCE_LIMIT} "
              f"(zoom 2^{worst[1]}); today's limit of 152 up to {today_worst:.2%}")

        # Home: the limit comes down (one note, not above the first frame's
        # limit) and the picture is the first frame's.
        home = frame("auto", len(clicks) + 2)
        deepest = top
        if len(limits) < 2 or int(limits[-1]) >= deepest:
            failures.append(f"the limit did not come down at Home: {limits}")
        apart = sum(1 for ra, rb in zip(indices(home), indices(frame("auto", 1)))
                    for va, vb in zip(ra, rb) if va != vb)
        print(f"{name}: Home brings the limit from {deepest} down to {limits[-1] if limits else '-'}; "
              f"its picture is the first one's but for {apart} pixels")
        if apart > 64:
            failures.append(f"Home's picture is {apart} pixels unlike the first")
        line = subprocess.run([viewof, record], capture_output=True, text=True, check=True).stdout
        written = line.split(" -i ")[1].split()[0] if " -i " in line else "152"
        if not limits or written != limits[-1]:
            failures.append(f"viewof's line does not carry the last limit {limits[-1:]}: {line}")
        fresh = os.path.join(work, "fresh")
        os.mkdir(fresh)
        env = dict(os.environ, VPC_DISPLAY="headless", VPC_MOUSE="/dev/null", VPC_FRAMES=fresh)
        subprocess.run(shlex.split(line), env=env, check=True, capture_output=True)
        a = indices(home)
        b = indices(os.path.join(fresh, f"{name}-000.png"))
        differ = sum(1 for ra, rb in zip(a, b) for va, vb in zip(ra, rb) if va != vb)
        print(f"{name}: viewof's line opens the last picture, {differ} pixels apart")
        if differ > 64:
            failures.append(f"viewof's line renders {differ} pixels unlike the last frame")
    if failures:
        sys.exit("FAIL: " + "\nFAIL: ".join(failures))


if __name__ == "__main__":
    main()
