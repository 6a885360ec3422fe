"""prefs: an unattended run (--frames) keeps its window whatever the preferences say, and stores
nothing of it. Once per choice of CHOICES, on an X server of its own under openbox: a first start
(full screen), left in full screen or taken to a window with Control-F, then quit with Control-Q;
then a --frames run (past the warm-up) with no display and one on the X server, each of which leaves
prefs.prop byte for byte as it was; then the next start follows the stored choice: it covers the
screen in full screen, or is still in a window WARM_UP + 30 frames on."""

import hashlib
import os
import subprocess

from runs.common import (RUN_SECONDS, STOP_SECONDS, WARM_UP, Desktop, check, covers_screen, crashes, end_person,
                         game_window, leave_full_screen, person_environment, start_person, wait_for_frame,
                         window_frame, xdotool)

SCREEN = (1280, 1024)
CHOICES = ("full screen", "a window")
# Each unattended run's frames: past the warm-up, after which a run that took the stored full screen
# again would enter it, and leave it at its last frame with the window stored.
FRAMES = WARM_UP + 40


def tag(part):
    return part.replace(", ", "-").replace(" ", "-")


def stored_preferences(home):
    """The bytes of the one prefs.prop below the home, None when there is none."""
    found = [os.path.join(folder, "prefs.prop") for folder, _, names in os.walk(home) if "prefs.prop" in names]
    if len(found) != 1:
        return None
    with open(found[0], "rb") as f:
        return f.read()


def first_start(args, env, work, server, choice, part):
    """A first start, in full screen; Control-F to a window for that choice; Control-Q. False, with a
    failure, when a step fails."""
    game, console = start_person(args, env, work)
    try:
        window = game_window(server.display, part)
        if not check(window is not None, "%s: no window opened" % part) or \
                not covers_screen(server, game, window, SCREEN, part):
            return False
        if choice == "a window" and not check(leave_full_screen(server, game, window),
                                              "%s: Control-F did not leave full screen" % part):
            return False
        xdotool(server.display, "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+q")
        try:
            game.wait(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            return check(False, "%s: still running %d s after Control-Q" % (part, STOP_SECONDS))
        return True
    finally:
        end_person(game, console, os.path.join(work, "%s-console.txt" % tag(part)), part)


def unattended_runs(args, env, work, part):
    """A --frames run with no display and one on the run's X server: each ends with status 0 and leaves
    prefs.prop as it was."""
    stored = stored_preferences(env["HOME"])
    if not check(stored is not None, "%s: the first start left no prefs.prop" % part):
        return
    for where in ("with no display", "on the X server"):
        run_env = dict(env)
        if where == "with no display":
            run_env.pop("DISPLAY", None)
        done = subprocess.run([args.game, "--frames", str(FRAMES)], env=run_env, cwd=work, capture_output=True,
                              text=True, errors="replace", timeout=RUN_SECONDS)
        after = stored_preferences(env["HOME"])
        print("%s: --frames %d %s: status %d, prefs.prop %s (SHA-256 %s, before %s)" % (
            part, FRAMES, where, done.returncode, "as it was" if after == stored else "changed",
            hashlib.sha256(after or b"").hexdigest()[:12], hashlib.sha256(stored).hexdigest()[:12]))
        check(done.returncode == 0 and not crashes(done.stderr), "%s: --frames %d %s ended with status %d: %s" % (
            part, FRAMES, where, done.returncode, crashes(done.stderr)))
        check(after == stored, "%s: --frames %d %s rewrote prefs.prop" % (part, FRAMES, where))


def next_start(args, env, work, server, choice, part):
    """The next start follows the stored choice."""
    game, console = start_person(args, env, work)
    try:
        window = game_window(server.display, part)
        if not check(window is not None, "%s: no window opened" % part):
            return
        if choice == "full screen":
            covers_screen(server, game, window, SCREEN, part)
        elif check(wait_for_frame(console, WARM_UP + 30, game), "%s: the game stopped early" % part):
            check(not window_frame(server.display, window)[2], "%s: it went full screen, not the window the player "
                  "chose" % part)
    finally:
        end_person(game, console, os.path.join(work, "%s-console.txt" % tag(part)), part)


def check_prefs(args, work):
    for choice in CHOICES:
        part = "prefs, %s" % choice
        with Desktop(SCREEN, work, part) as desktop:
            if not desktop.ready:
                continue
            env = person_environment(work, tag(part), desktop.server.display)
            if first_start(args, env, work, desktop.server, choice, part + ", first start"):
                unattended_runs(args, env, work, part)
                next_start(args, env, work, desktop.server, choice, part + ", next start")
