"""display: displays that go away or were never there: a first start whose X server is killed in
frame 30 (the warm-up) and during the greeting's offer (full screen) ends within LOST_WITHIN seconds
with status 69, the line "Lost the display ...", the orderly shutdown, no core, and a user folder
the next start reads without a word of damage; DISPLAY naming a display no server answers on ends
with status 69 before the first frame, with a line naming the display and the reason, and writes
nothing; a hang-up (SIGHUP) 60 frames after Control-F took full screen to a window ends with status
0 and the orderly shutdown, and the next start keeps the window."""

import os
import re
import resource
import shutil
import signal
import subprocess
import time

from runs.common import (Desktop, FRAME, PICK_GREETING, RUN_SECONDS, SHUTDOWN_CALLBACK, STOP_SECONDS, WARM_UP,
                         XServer, check, covers_screen, crashes, end_person, game_window, leave_full_screen,
                         person_environment, start_person, wait_for_frame, window_frame)


LOST_DISPLAY = re.compile(r'^Lost the display ":\d+": the game quits$', re.M)
NO_DISPLAY_STATUS = 69
LOST_WITHIN = 30  # seconds from the X server's end to the game's


def keep_cores():
    """A child's start: interrupts taken, and a crash leaves a core (in the folder the game is in)."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def user_files(home):
    return sorted(os.path.relpath(os.path.join(folder, name), home) for folder, _, names in os.walk(home)
                  for name in names)


def check_user_folder_whole(args, work, env, part):
    """No core and no temporary file left, and a start after the run reads what it kept without a
    word of damage."""
    files = user_files(env["HOME"])
    check(not [f for f in files if os.path.basename(f).startswith("core")] and
          not [f for f in os.listdir(work) if f.startswith("core")], "%s: a core was left: %s" % (part, files))
    check(not [f for f in files if os.path.basename(f).startswith(".")],
          "%s: a temporary file was left: %s" % (part, files))
    headless = dict(env)
    headless.pop("DISPLAY", None)
    after = subprocess.run([args.game, "--frames", "2"], env=headless, cwd=work, capture_output=True, text=True,
                           errors="replace", timeout=RUN_SECONDS)
    damaged = [line for line in after.stderr.splitlines() if re.search(r"Unable to read|damaged|cut short", line)]
    check(after.returncode == 0 and not damaged and not crashes(after.stderr),
          "%s: the next start on its user folder (%s) ended with status %d: %s" % (
              part, ", ".join(files), after.returncode, damaged or crashes(after.stderr)))


def lose_display(args, work, part, at):
    """A first start on an X server of its own, which is killed once the console shows `at`: the
    game ends as a quit does, within LOST_WITHIN seconds, with its line and status 69, leaves no
    core, and its user folder is whole."""
    server = XServer()
    if not check(server.display is not None, "%s: Xvfb did not start" % part):
        server.stop()
        return
    tag = "display-" + part.replace(" ", "-")
    env = person_environment(work, tag, server.display)
    game, console = start_person(args, env, work, keep_cores)
    try:
        if not check(console.wait_for(0, at, game) is not None, "%s: the game never wrote %r" % (part, at)):
            return
        frame = console.frame()
        server.process.kill()
        killed = time.monotonic()
        try:
            game.wait(timeout=LOST_WITHIN)
            print("%s: the X server killed in frame %d; the game ended %.1f s later with status %d" % (
                part, frame, time.monotonic() - killed, game.returncode))
        except subprocess.TimeoutExpired:
            check(False, "%s: the game still ran %d s after its display was lost" % (part, LOST_WITHIN))
    finally:
        end_person(game, console, os.path.join(work, tag + "-console.txt"), part, NO_DISPLAY_STATUS)
        server.stop()
    text = "\n".join(console.lines)
    check(len(LOST_DISPLAY.findall(text)) == 1, "%s: not one line for the lost display" % part)
    check(re.search(SHUTDOWN_CALLBACK, text, re.M) is not None, "%s: no orderly shutdown" % part)
    check_user_folder_whole(args, work, env, part)


def free_display():
    """A display number no X server answers on."""
    number = 150
    while os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
        number += 1
    return ":%d" % number


def no_display(args, work):
    """DISPLAY names a display no server answers on: status 69 before the first frame, a line naming
    the display and the reason, and nothing written."""
    part = "no server at DISPLAY"
    display = free_display()
    env = person_environment(work, "display-none", display)
    start = os.path.join(work, "display-none-start")
    shutil.rmtree(start, ignore_errors=True)
    os.makedirs(start)
    done = subprocess.run([args.game, "--mark-frames"], env=env, cwd=start, capture_output=True, text=True,
                          errors="replace", timeout=RUN_SECONDS)
    print("%s: status %d; %s" % (part, done.returncode, [line for line in done.stderr.splitlines()
                                                           if line.startswith("Unable")]))
    check(done.returncode == NO_DISPLAY_STATUS, "%s: status %d, not %d" % (part, done.returncode, NO_DISPLAY_STATUS))
    check(re.search(r'^Unable to open a window on the display "%s": .+$' % display, done.stderr, re.M) is not None,
          "%s: no line naming the display and the reason" % part)
    check(not FRAME.search(done.stderr), "%s: frames ran" % part)
    check(not user_files(env["HOME"]) and not os.listdir(start), "%s: files were written: %s %s" % (
        part, user_files(env["HOME"]), os.listdir(start)))


def hang_up(args, work):
    """A hang-up (the terminal closed) 60 frames after Control-F took a first start's full screen to a
    window: status 0 and the orderly shutdown, and the next start keeps the window Control-F chose."""
    part = "hang-up"
    with Desktop((1280, 1024), work, "display " + part) as desktop:
        if desktop.ready:
            hang_up_on(args, work, desktop.server, part)


def hang_up_on(args, work, server, part):
    env = person_environment(work, "display-hang-up", server.display)
    game, console = start_person(args, env, work)
    try:
        window = game_window(server.display, part)
        if not check(window is not None, "%s: no window opened" % part) or \
                not covers_screen(server, game, window, (1280, 1024), part):
            return
        leave_full_screen(server, game, window)
        left = console.frame()
        if not check(wait_for_frame(console, left + 60, game), "%s: the game stopped before frame %d" % (
                part, left + 60)):
            return
        game.send_signal(signal.SIGHUP)
        try:
            game.wait(timeout=STOP_SECONDS)
            print("%s: SIGHUP in frame %d, 60 frames after Control-F left full screen: status %d" % (
                part, console.frame(), game.returncode))
        except subprocess.TimeoutExpired:
            check(False, "%s: still running %d s after the hang-up" % (part, STOP_SECONDS))
    finally:
        end_person(game, console, os.path.join(work, "display-hang-up-console.txt"), part)
    check(re.search(SHUTDOWN_CALLBACK, "\n".join(console.lines), re.M) is not None, "%s: no orderly shutdown" % part)
    # The next start keeps the window: after its warm-up it is still not in full screen.
    game, console = start_person(args, env, work)
    try:
        window = game_window(server.display, part + ", next start")
        if check(window is not None, "%s: the next start opened no window" % part) and \
                check(wait_for_frame(console, WARM_UP + 30, game), "%s: the next start stopped early" % part):
            check(not window_frame(server.display, window)[2],
                  "%s: the next start went full screen: the window Control-F chose was not kept" % part)
    finally:
        end_person(game, console, os.path.join(work, "display-hang-up-next-console.txt"), part + ", next start")


def check_display(args, work):
    lose_display(args, work, "killed at frame 30", "-- frame 30")
    lose_display(args, work, "killed during a choice", PICK_GREETING[0])
    no_display(args, work)
    hang_up(args, work)
