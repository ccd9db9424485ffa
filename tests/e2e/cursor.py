#!/usr/bin/env python3
"""Prints "shown" or "hidden": whether the X pointer's current cursor image
has any pixel that is not fully transparent (XFixes sees the cursor that a
window sets, which screenshots leave out).

  cursor.py UNTIL READY PID: looks again and again until the file UNTIL is
  not empty, and prints what it saw ("hidden shown", say); it makes READY
  once it has looked for the first time, so that the caller can start what
  is to be watched only then. One process for all looks: a process for each
  look can miss a short render on a loaded machine. Status 1 if PID ends
  first."""
import ctypes
import ctypes.util
import os
import sys
import time


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cursor.py: cannot open the display")
    x11.XFree.argtypes = [ctypes.c_void_p]

    def look():
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            sys.exit("cursor.py: no cursor image")
        c = image.contents
        shown = any(c.pixels[i] >> 24 for i in range(c.width * c.height))
        x11.XFree(image)
        return "shown" if shown else "hidden"

    if len(sys.argv) == 1:
        print(look())
        return
    until, ready, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
    seen = [look()]
    open(ready, "w").close()
    while not (os.path.exists(until) and os.path.getsize(until) > 0):
        try:
            os.kill(pid, 0)
        except OSError:
            print(" ".join(seen))
            sys.exit(1)
        state = look()
        if state not in seen:
            seen.append(state)
        time.sleep(0.002)
    print(" ".join(seen))


main()
