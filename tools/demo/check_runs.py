#!/usr/bin/python3
"""The sample game as a person starts it, on the sample's pack: one part per ctest entry, each in
a module of runs/ that says what it checks (runs/common.py holds what they share: X servers, window
managers, the search for the game's window, the game's console).

  window      demo.window       the README's command under Xvfb, quit with Control-Q
  paced       demo.paced        a headless run without --frames, at the display's rate
  options     demo.options      the program's options, start-up commands and refusals as tables
  shutdown    demo.shutdown     stops while script threads wait
  pick        demo.pick         a person's click and number key picking choices in a window
  fullscreen  demo.fullscreen   full screen on screens of six sizes, Control-F to a window (openbox, i3)
  display     demo.display      displays lost or never there, a hang-up
  prefs       demo.prefs        --frames runs leave the player's stored window choice as it was

Usage: check_runs.py --game ZQGAME --builder BUILD_DEMO --work DIR --part PART [--screens WxH,...]
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_demo as demo  # noqa: E402
from runs import display, fullscreen, options, paced, pick, prefs, shutdown, window  # noqa: E402

# Each part's check, given the pack's entries; window runs the README's command, which packs the
# game itself, and builds no pack here.
PARTS = {
    "window": lambda args, work, entries: window.check_window(args, work),
    "paced": lambda args, work, entries: paced.check_paced(args, work),
    "options": lambda args, work, entries: options.check_options(args, work),
    "shutdown": shutdown.check_shutdown,
    "pick": pick.check_pick,
    "fullscreen": fullscreen.check_fullscreen,
    "display": lambda args, work, entries: display.check_display(args, work),
    "prefs": lambda args, work, entries: prefs.check_prefs(args, work),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--builder", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--part", choices=tuple(PARTS), required=True)
    parser.add_argument("--screens", help="fullscreen: the screens to try, as WxH,WxH (default: all of SCREENS and "
                        "WINDOWED_SCREENS)")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.builder = os.path.abspath(args.builder)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    entries = None
    if args.part != "window":
        _, archive = demo.build_pack(args, work)
        entries = demo.model.archive_entries(archive)
    PARTS[args.part](args, work, entries)
    return 1 if demo.failures else 0


if __name__ == "__main__":
    sys.exit(main())
