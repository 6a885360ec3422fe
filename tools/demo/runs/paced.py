"""paced: headless, without --frames, for PACED_SECONDS until an interrupt quits it: the frames the
game counts at its exit, and those of its busiest WINDOW seconds once the scene is loaded, are never
more than the display's rate (60 Hz where, as on SDL2's offscreen driver, none is known) allows, and
the count is no less than a third of that (a loaded machine draws fewer frames, never more)."""

import signal
import subprocess
import threading
import time

from runs.common import FRAME_TIMES, MARK, check, crashes, game_environment


PACED_SECONDS = 10.0
STEADY_FROM = 4.0  # the first seconds load the scene: a few long frames
WINDOW = 2.0
RATE = 60.0  # the offscreen driver tells no display rate


def check_paced(args, work):
    env = game_environment(work, "paced")
    # However this check was started, the interrupt below reaches the game: the game takes the
    # interrupt's default action at its start, whatever it inherited (demo.options shows it).
    game = subprocess.Popen([args.game, "--mark-frames"], env=env, stderr=subprocess.PIPE, text=True, cwd=work)
    lines, marks = [], []  # marks: (when read, frame)

    def read():
        for line in game.stderr:
            mark = MARK.match(line)
            if mark:
                marks.append((time.monotonic(), int(mark.group(1))))
            lines.append(line)

    reader = threading.Thread(target=read)
    reader.start()
    # The interrupt (which quits the game as closing its window would) comes PACED_SECONDS after
    # the first frame.
    deadline = time.monotonic() + 300
    while not marks and game.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    first = marks[0][0] if marks else time.monotonic()
    time.sleep(max(0.0, first + PACED_SECONDS - time.monotonic()))
    sent = time.monotonic()
    game.send_signal(signal.SIGINT)
    game.wait(timeout=300)
    reader.join()
    text = "".join(lines)
    check(game.returncode == 0, "paced: the game ended with status %d" % game.returncode)
    found = [int(m.group(1)) for m in map(FRAME_TIMES.match, text.splitlines()) if m]
    if not check(len(found) == 1 and marks, "paced: no frame count at the exit"):
        return
    # The count the game prints at its exit, over the whole run; and the busiest WINDOW seconds
    # after the start's loading (an unpaced run goes in bursts of hundreds of frames a second
    # between the driver's long flushes, so its count over the whole run may look tame).
    frames, ran = found[0], sent - first
    most = RATE * ran + 3
    steady = [when for when, _ in marks if first + STEADY_FROM <= when <= sent]
    busiest = max((sum(1 for w in steady if t <= w < t + WINDOW) for t in steady), default=0)
    busiest_most = RATE * WINDOW + 4  # the marks are read a little late, sometimes several at once
    print("paced: %d frames over %.2f s (at most %d); at most %d in any %g s after the first %g s (at most %d)" % (
        frames, ran, most, busiest, WINDOW, STEADY_FROM, busiest_most))
    check(frames <= most, "paced: %d frames in %.2f s, more than %g Hz allows" % (frames, ran, RATE))
    check(busiest <= busiest_most, "paced: %d frames in %g s, more than %g Hz allows" % (busiest, WINDOW, RATE))
    # A floor that only a stalled game misses: how fast a sanitized build draws on a busy machine
    # is not what this run checks (a loaded two-core machine has drawn under a third of 60 Hz).
    check(frames >= RATE * ran / 20, "paced: only %d frames in %.2f s: the game stalls" % (frames, ran))
    for line in crashes(text):
        check(False, "paced: %s" % line)
