#!/usr/bin/env python3
"""The colours' density and offset and the map of the colours key, headless.

A tour in seahorse valley with -i 4000 (the window from the test's line),
where today's picture draws every
escape whose count is a multiple of 256 with the inside's entry 0: the map
key, the density key twice and the offset key, each a render but the map's,
then P, a click and P again. With a density or an offset in use, entry 0
is the inside's alone: a frame's 0 pixels are some of today's, and fewer.
The recording replays to the same frames; P's last line is viewof's, and it
opens the last picture in the same colours.
    look.py PROGRAM VIEWOF [ARGS...]
"""
import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autolimit import indices  # noqa: E402

TOUR = """key colours
key density
key density
key offset
key place
left 300 200
key place
"""
MOST_APART = 64


def palette(path):
    """The PLTE chunk's bytes."""
    data = open(path, "rb").read()
    at = data.index(b"PLTE")
    n = int.from_bytes(data[at - 4:at], "big")
    return data[at + 4:at + 4 + n]


def zeros(path):
    return {(x, y) for y, row in enumerate(indices(path)) for x, v in enumerate(row) if v == 0}


def main():
    program, viewof, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    name = os.path.basename(program)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        tour, record = os.path.join(work, "tour.txt"), os.path.join(work, "recording")
        with open(tour, "w") as f:
            f.write(TOUR)

        def run(script, folder, words, extra=None):
            os.mkdir(os.path.join(work, folder))
            env = dict(os.environ, VPC_DISPLAY="headless", VPC_MOUSE=script,
                       VPC_FRAMES=os.path.join(work, folder), **(extra or {}))
            done = subprocess.run(words, env=env, capture_output=True, text=True, cwd=work)
            if done.returncode != 0:
                sys.exit(f"FAIL: {name}: {folder} ended with status {done.returncode}: {done.stderr[-2000:]}")
            return done.stdout

        def frame(folder, k):
            return os.path.join(work, folder, f"{name}-{k:03d}.png")

        out = run(tour, "tour", [program] + args, {"VPC_RECORD": record})
        frames = len([f for f in os.listdir(os.path.join(work, "tour")) if f.endswith(".png")])
        if frames != 5:
            sys.exit(f"FAIL: {name}: {frames} frames for the start, three keys and a click")
        today = zeros(frame("tour", 0))
        for k in (1, 2, 3):
            z = zeros(frame("tour", k))
            if not z < today:
                failures.append(f"frame {k}: {len(z - today)} pixels on entry 0 that are not today's, "
                                f"{len(today)} today's and {len(z)} now")
        print(f"{name}: entry 0 on {len(today)} pixels today, "
              f"{', '.join(str(len(zeros(frame('tour', k)))) for k in (1, 2, 3))} with the density and offset")

        run(record, "replay", [program] + args)
        for k in range(frames):
            if open(frame("tour", k), "rb").read() != open(frame("replay", k), "rb").read():
                failures.append(f"the replay's frame {k} differs")

        told = [l for l in out.splitlines() if l.startswith(program + " ")]
        line = subprocess.run([viewof, record], capture_output=True, text=True, check=True).stdout.strip()
        if len(told) != 2 or told[-1] != line:
            failures.append(f"P told {told}, viewof {line}")
        if " -d 2 -o 15 " not in line or " -c " not in line:
            failures.append(f"the line does not carry the colours: {line}")
        run("/dev/null", "fresh", shlex.split(line))
        last, fresh = frame("tour", 4), frame("fresh", 0)
        if palette(last) != palette(fresh):
            failures.append("the line opens other colours")
        a, b = indices(last), indices(fresh)
        apart = sum(1 for ra, rb in zip(a, b) for va, vb in zip(ra, rb) if va != vb)
        print(f"{name}: {line}\n{name}: opens the last picture in its colours, {apart} pixels apart")
        if apart > MOST_APART:
            failures.append(f"the line renders {apart} pixels unlike the last frame")
    if failures:
        sys.exit("FAIL: " + "\nFAIL: ".join(failures))


if __name__ == "__main__":
    main()
