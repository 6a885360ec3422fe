#!/usr/bin/python3
"""The game's window on an X display, as the sample's checks look for it: xdotool's search for a
visible window of the game's class, tried again until one shows or the time is up.

xdotool lists the display's windows and then asks about each; a window destroyed in between (the
game's start-up makes and drops short-lived ones) ends it with an X error ("BadWindow"), which
here only means "not found yet". When it took more than one search, a line says how many, and
how many of them an X error ended.

Usage: find_window.py [SECONDS]   (the display from DISPLAY; 300 seconds unless given)
Prints the window's id and exits 0, or prints nothing and exits 1 when none showed in time; the
line about the searches goes to standard error.
"""

import os
import subprocess
import sys
import time

GAME_CLASS = "zqgame"
PAUSE = 0.2  # between searches


def find_window(display, seconds, say=print):
    """The id of the game's visible window on the display, or None when none showed within that
    many seconds."""
    env = dict(os.environ, DISPLAY=display)
    deadline = time.monotonic() + seconds
    searches = x_errors = 0
    window = None
    while window is None:
        searches += 1
        try:
            done = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", GAME_CLASS], env=env,
                                  capture_output=True, text=True, timeout=max(1.0, deadline - time.monotonic()))
            if "X Error of failed request" in done.stderr:
                x_errors += 1
            elif done.returncode == 0 and done.stdout.split():
                window = done.stdout.split()[0]
        except subprocess.TimeoutExpired:
            pass
        if window is None:
            if time.monotonic() + PAUSE >= deadline:
                break
            time.sleep(PAUSE)
    if searches > 1:
        say("window search: %s after %d searches, %d of them ended by an X error" % (
            "found" if window else "none found", searches, x_errors))
    return window


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 300.0
    window = find_window(os.environ.get("DISPLAY", ""), seconds, lambda line: print(line, file=sys.stderr))
    if window is None:
        return 1
    print(window)
    return 0


if __name__ == "__main__":
    sys.exit(main())
