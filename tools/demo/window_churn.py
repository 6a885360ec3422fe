#!/usr/bin/python3
"""Window churn on an X display: windows made and destroyed as fast as the server takes them, in
bursts with short calms between them, until a SIGTERM or an interrupt (or --seconds).

A program that lists the display's windows and then asks about each (xdotool's search) meets a
window destroyed in between, as it does while the game's start-up makes and drops its short-lived
windows; this makes that happen often. The calms let a search that is tried again get through:
one that meets the churn all the while never would. The windows are 1 x 1 at the screen's corner
and override-redirect, so a window manager leaves them alone.

Usage: window_churn.py [--display :N] [--burst SECONDS] [--calm SECONDS] [--windows N] [--seconds S]
At its end it prints how many windows it made, in how many bursts.
"""

import argparse
import ctypes
import os
import signal
import sys
import time

CW_OVERRIDE_REDIRECT = 1 << 9


class SetWindowAttributes(ctypes.Structure):
    # Xlib's XSetWindowAttributes; only override_redirect is set.
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


def xlib():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                          ctypes.POINTER(SetWindowAttributes)]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    for name in ("XFlush", "XSync", "XCloseDisplay"):
        getattr(x, name).argtypes = [ctypes.c_void_p] + ([ctypes.c_int] if name == "XSync" else [])
    return x


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", default=os.environ.get("DISPLAY", ""))
    parser.add_argument("--burst", type=float, default=0.5, help="seconds of churn at a time")
    parser.add_argument("--calm", type=float, default=0.2, help="seconds without churn between bursts")
    parser.add_argument("--windows", type=int, default=20, help="windows alive at once during a burst")
    parser.add_argument("--seconds", type=float, default=600.0, help="ends by itself after this long")
    args = parser.parse_args()
    x = xlib()
    display = x.XOpenDisplay(args.display.encode())
    if not display:
        print("window_churn: cannot open display %r" % args.display, file=sys.stderr)
        return 1
    root = x.XDefaultRootWindow(display)
    attributes = SetWindowAttributes(override_redirect=1)
    stop = []
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: stop.append(True))
    made = bursts = 0
    live = []
    end = time.monotonic() + args.seconds
    while not stop and time.monotonic() < end:
        bursts += 1
        burst_end = time.monotonic() + args.burst
        while not stop and time.monotonic() < burst_end:
            window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
            x.XChangeWindowAttributes(display, window, CW_OVERRIDE_REDIRECT, ctypes.byref(attributes))
            x.XMapWindow(display, window)
            live.append(window)
            made += 1
            if len(live) > args.windows:
                x.XDestroyWindow(display, live.pop(0))
            x.XFlush(display)
        for window in live:
            x.XDestroyWindow(display, window)
        live = []
        # The server has done the burst's work before the calm starts.
        x.XSync(display, 0)
        if not stop:
            time.sleep(args.calm)
    x.XCloseDisplay(display)
    print("window_churn: %d windows made and destroyed in %d bursts" % (made, bursts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
