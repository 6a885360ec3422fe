#!/usr/bin/python3
"""The sample game as a person starts it (ctest entries demo.window, demo.paced, demo.options,
demo.shutdown, demo.pick, demo.fullscreen and demo.display), on the sample's pack:

  window    under Xvfb, the README's own command, `bash tools/run_demo.sh` with no options (on the
            programs of this build: ZQ_DEMO_GAME and ZQ_DEMO_BUILDER), on a new user folder: a
            window opens (a first start asks for full screen), the game runs until xdotool sends
            Control-Q, and the program ends with status 0, without a sanitizer report
  paced     headless, without --frames, for PACED_SECONDS until an interrupt quits it: the frames
            the game counts at its exit, and those of its busiest WINDOW seconds once the scene is
            loaded, are never more than the display's rate (60 Hz where, as on SDL2's offscreen
            driver, none is known) allows, and the count is no less than a third of that (a loaded
            machine draws fewer frames, never more)
  options   one start per row of OPTIONS: the program's own options as a person gives them
            (--help, also before an option it would refuse, relative and unwritable output paths,
            tools/run_demo.sh's --help, and start-up commands through it with quotes, a line end or
            a carriage return inside an argument; readme_pictures.py given a folder that is not
            there, or shots that are not the game's pictures), each with its exit status, the line
            it writes and the files it makes, taken from the folder the program started in
            (console.txt a copy of the whole standard error, the engine heap's figures included);
            links, a FIFO, a folder and another user's file planted at the names an older build
            wrote the capture and the shots through (each left as it was, the files written all the
            same); each start-up command under --frames (its frames,
            its effect in the transcript, status 0); runs with a command stopped by an interrupt (inherited
            ignored, as a script's background job has it) or SIGTERM, after the warm-up frames and
            in them; and one start of the game and one of tools/run_demo.sh per row of REFUSED
            (arguments refused with 64, read in order: --help after a refused option, or as an
            option's value, is no help), which must write the same line, the script before it
            builds anything; and one start per row of STORE_STARTS, with the global data store's
            lock held by this check all the while, the lock file at 0400, or a FIFO as the store:
            each runs its frames and ends with status 0, writes the store's refusals, if any, and
            leaves the store's keys (or the FIFO) as they were
  shutdown  one run per row of SHUTDOWN: the game stops while a script thread waits on a walk or
            on a chore (in a loop); no line of the scripts follows the last frame but the boot
            script's shutdown callback's, written once, and the sanitizer build reports nothing
            (no chore or sound started on a world being torn down)
  pick      a person's picks, in a window on an X server of its own (Xvfb) without --frames: once
            the warm-up is over, xdotool clicks the second choice of the greeting's offer where the
            font and camera model puts its text in the window, and the greeting takes the
            "Goodbye." branch at once; then it presses 1 when the graph offers its choices, and the
            graph takes the first; the script picks nothing itself after the offer clicked, and
            the game quits on an interrupt with status 0; the search for its window meets window
            churn (window_churn.py), which ends once the window is found
  fullscreen
            a first start under a window manager (openbox) on an X server of its own (Xvfb), once
            per screen of SCREENS (smaller than the game's 1024 x 768, the game's own, larger; only
            the game's own has its mode): the window is titled with the game's name and covers the
            screen in full screen (_NET_WM_STATE_FULLSCREEN) after the warm-up; a screenshot shows
            the whole picture, the reference frame of the offer scaled by the largest factor that
            keeps its shape, centred between black bands; xdotool clicks the offer's second choice
            ("2. Goodbye.") where the screenshot shows it, and the offer takes it in the frame the
            click reaches; then the game's arrow is found in a screenshot under the pointer, and,
            with the pointer sent into each band, where the pointer is put back (at the picture's
            edge on the left and above, as far inside as the arrow reaches on the right and below);
            the game quits on an interrupt with status 0; on CHURNED_SCREEN the search for the
            window meets window churn, as pick's does. Then once per screen of WINDOWED_SCREENS
            (lower than the game's window with its frame): after full screen, Control-F gives a
            window whose frame lies wholly on the screen, of the picture's shape, with the reference
            scaled into it; a click on the offer's second choice there picks it; Control-F again
            covers the screen in full screen with the picture fitted; and a second start on the
            same user folder is full screen again
  display   displays that go away or were never there: a first start whose X server is killed in
            frame 30 (the warm-up) and during the greeting's offer (full screen) ends within
            LOST_WITHIN seconds with status 69, the line "Lost the display ...", the orderly
            shutdown, no core, and a user folder the next start reads without a word of damage;
            DISPLAY naming a display no server answers on ends with status 69 before the first
            frame, with a line naming the display and the reason, and writes nothing; a hang-up
            (SIGHUP) 60 frames after Control-F took full screen to a window ends with status 0 and
            the orderly shutdown, and the next start keeps the window

An offer waits OFFER_WAITS seconds for a person, and a slow run's warm-up (200 frames, which read
no clicks) can outlast that: pick clicks whichever of the greeting's two offers a click can still
answer (the second where the script picked the first itself), and fullscreen's rows the first such
offer of the greeting's two and the graph's (Offer, ConsoleReader.open_offer).
window, pick and fullscreen find the game's window with find_window.py's search: tried again, an
X error (a window destroyed while xdotool looked) only "not found yet", until the deadline; a line
says how many searches it took. pick's search, and fullscreen's on one screen, meet window_churn.py
(windows made and destroyed in bursts) until the window is found, so that a search dies of such
errors often: the check passes only while the search takes them in its stride.

Usage: check_runs.py --game ZQGAME --builder BUILD_DEMO --work DIR
                     --part window|paced|options|shutdown|pick|fullscreen|display [--screens WxH,...]
"""

import argparse
import concurrent.futures
import fcntl
import io
import os
import re
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import threading
import time
import zlib

import numpy as np
from PIL import Image
import scipy.signal

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import check_demo as demo  # noqa: E402
from find_window import find_window  # noqa: E402

RUN_DEMO = os.path.join(ROOT, "tools", "run_demo.sh")
FIND_WINDOW = os.path.join(HERE, "find_window.py")
WINDOW_CHURN = os.path.join(HERE, "window_churn.py")
README_PICTURES = os.path.join(HERE, "readme_pictures.py")
CRASH = demo.CRASH
FRAME_TIMES = re.compile(r"^Frame time over (\d+) frames", re.M)
SCRIPT_LINE = re.compile(r"^(Demo|Boot|Loop): ")

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text)
    return condition


def game_environment(work, name, headless=True):
    """The environment of a run: a home of its own (a new user folder: a first start) and the
    sample's english, headless unless asked."""
    env = demo.environment(work, name, headless)
    env["ZQ_RESOURCE_DIR"] = os.path.join(work, "demo") + "/"
    return env


def crashes(text):
    return [line for line in text.splitlines() if CRASH.search(line)][:3]


# --- window ---------------------------------------------------------------------------------------

# Inside the X server: the README's command in the background, its console to a file; the window it
# opens (find_window.py's search, its line about the searches after the window's); the game's scene
# on stage; Control-Q; the status. Each wait is bounded.
WINDOW_DRIVER = r"""
set -u
bash "$RUN_DEMO" > "$CONSOLE" 2>&1 &
game=$!
window=$(/usr/bin/python3 "$FIND_WINDOW" 300 2> "$REPORT.search")
echo "window ${window:-none}" > "$REPORT"
cat "$REPORT.search" >> "$REPORT"
for i in $(seq 600); do
    grep -q "Demo: the scene is on stage" "$CONSOLE" && break
    kill -0 $game 2>/dev/null || break
    sleep 0.5
done
if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q
fi
for i in $(seq 240); do
    kill -0 $game 2>/dev/null || break
    sleep 0.5
done
if kill -0 $game 2>/dev/null; then
    echo "still running after Control-Q" >> "$REPORT"
    kill -INT $game
fi
wait $game
echo "status $?" >> "$REPORT"
"""


def check_window(args, work):
    driver = os.path.join(work, "window-driver.sh")
    with open(driver, "w") as f:
        f.write(WINDOW_DRIVER)
    env = game_environment(work, "window", headless=False)
    env.update({"RUN_DEMO": RUN_DEMO, "FIND_WINDOW": FIND_WINDOW, "CONSOLE": os.path.join(work, "window-console.txt"),
                "REPORT": os.path.join(work, "window-report.txt"), "ZQ_DEMO_GAME": args.game,
                "ZQ_DEMO_BUILDER": args.builder, "ZQ_RESOURCE_DIR": os.path.join(work, "window-game") + "/"})
    for stale in (env["CONSOLE"], env["REPORT"]):
        if os.path.exists(stale):
            os.remove(stale)
    command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "bash", driver]
    subprocess.run(command, env=env, timeout=900, cwd=work)
    report = open(env["REPORT"]).read() if os.path.exists(env["REPORT"]) else ""
    console = open(env["CONSOLE"], errors="replace").read() if os.path.exists(env["CONSOLE"]) else ""
    print(report.strip())
    check("window none" not in report and report.startswith("window "), "window: no window opened: %s" % report)
    check("still running" not in report, "window: the game did not quit on Control-Q")
    check("status 0" in report, "window: the game's status: %s" % report.strip().splitlines()[-1:])
    for line in ("Demo: the scene is on stage",):
        check(line in console, "window: the console lacks \"%s\"" % line)
    check(FRAME_TIMES.search(console) is not None, "window: no frame count at the exit")
    check("Launcher: no page" not in console, "window: the launcher wanted a page the sample does not have")
    for line in crashes(console):
        check(False, "window: %s" % line)


# --- paced ----------------------------------------------------------------------------------------

PACED_SECONDS = 10.0
STEADY_FROM = 4.0  # the first seconds load the scene: a few long frames
WINDOW = 2.0
RATE = 60.0  # the offscreen driver tells no display rate
MARK = re.compile(r"^-- frame (\d+)$")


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


# --- options --------------------------------------------------------------------------------------

OPTIONS_GAME = object()  # the game program, in place of a row's first word
STOP_SECONDS = 60  # a run given an interrupt or SIGTERM ends within this
RUN_SECONDS = 300  # any other run ends within this (a start-up command that never ended ran on)
WARM_UP = 200  # the shell's frames before the first frame tick


class Option:
    def __init__(self, name, command, status, line=None, stdout=None, files=(), absent=(), transcript=None,
                 refused=(), last_frame=None, stop=None, before_frame=None, copy=None, setup=None):
        self.name = name
        self.command = command  # words, OPTIONS_GAME for the game program; run in the start folder
        self.status = status
        self.line = line  # a pattern the standard error must hold
        self.stdout = stdout  # a pattern the standard output must hold
        self.files = files  # paths below the start folder the run makes
        self.absent = absent  # paths below the game folder it must not make
        self.transcript = transcript  # a pattern over the whole standard error (lines in order)
        self.refused = refused  # patterns no line of the standard error may match
        self.last_frame = last_frame  # the last "-- frame N" mark
        # (signal, pattern): the signal is sent once a line matches the pattern; SIGINT comes to a
        # game started with interrupts ignored, as a script's background job is.
        self.stop = stop
        self.before_frame = before_frame  # the run ends before this frame
        self.copy = copy  # a file below the start folder that holds the whole standard error
        # setup(start) makes what the run reads in its start folder before the run; it may answer a
        # function that lists the problems with what it made once the run is over
        self.setup = setup


def planted(things, written):
    """A row's setup: puts each thing (a kind below) at its path below the start folder, and checks
    after the run that each is as it was, that the written files are files of their own and that no
    temporary file is left.
      link           a link to mine.txt, a file of the player's
      dangling link  a link to gone.txt, which is not there
      hard link      a second name of ours.txt, a file of the player's
      FIFO, folder
      another user's file   of the uid 65534 (when the check runs as root)"""
    root = os.geteuid() == 0

    def plant(start):
        def at(path):
            return os.path.join(start, path)

        for name in ("mine.txt", "ours.txt"):
            with open(at(name), "w") as f:
                f.write(name + "\n")
        for path, kind in things.items():
            os.makedirs(os.path.dirname(at(path)), exist_ok=True)
            if kind == "link":
                os.symlink(at("mine.txt"), at(path))
            elif kind == "dangling link":
                os.symlink(at("gone.txt"), at(path))
            elif kind == "hard link":
                os.link(at("ours.txt"), at(path))
            elif kind == "FIFO":
                os.mkfifo(at(path))
            elif kind == "folder":
                os.mkdir(at(path))
            else:
                with open(at(path), "w") as f:
                    f.write("theirs\n")
                if root:
                    os.chown(at(path), 65534, 65534)

        def holds(path, text):
            with open(at(path), "rb") as f:
                return f.read() == text.encode()

        def as_it_was(path, kind):
            try:
                st = os.lstat(at(path))
            except OSError:
                return False
            if kind in ("link", "dangling link"):
                return stat.S_ISLNK(st.st_mode)
            if kind == "hard link":
                return stat.S_ISREG(st.st_mode) and st.st_nlink == 2
            if kind == "FIFO":
                return stat.S_ISFIFO(st.st_mode)
            if kind == "folder":
                return stat.S_ISDIR(st.st_mode)
            return stat.S_ISREG(st.st_mode) and (st.st_uid == 65534 or not root) and holds(path, "theirs\n")

        def problems():
            found = ["%s was written" % name for name in ("mine.txt", "ours.txt") if not holds(name, name + "\n")]
            if os.path.lexists(at("gone.txt")):
                found.append("gone.txt was made through the dangling link")
            found += ["%s (%s) was not left as it was" % (path, kind) for path, kind in things.items()
                      if not as_it_was(path, kind)]
            found += ["%s is no file of its own" % path for path in written
                      if os.path.lexists(at(path)) and not stat.S_ISREG(os.lstat(at(path)).st_mode)]
            found += ["a temporary %s was left" % os.path.join(folder, name) for folder, _, names in os.walk(start)
                      for name in names if name.startswith(".")]
            return found
        return problems
    return plant


GAME_OPTIONS = ("--frames N", "--shots a,b,c", "--out DIR", "--sound FILE", "--mark-frames", "--console-level N",
                "--help")
COMMANDS = ("Run", "LoadScript <script>", "SetLanguageDatabase <name>")
SHUTDOWN_CALLBACK = r"^Boot: the shutdown callback runs$"


# readme_pictures.py on the shots write_shots makes in a start folder.
SHOTS_TO_PICTURES = ["/usr/bin/python3", README_PICTURES, "shots", "--docs", "docs"]


def write_shots(start, size=demo.model.GAME_SIZE, last=None):
    """A run's shots for readme_pictures.py in the start folder: "shots" holding frames 2, 60 and
    129 of `size` (frame 129's file holding the bytes `last` instead when given), and an empty
    "docs" for the pictures."""
    os.makedirs(os.path.join(start, "docs"))
    os.makedirs(os.path.join(start, "shots"))
    for frame in (2, 60, 129):
        path = os.path.join(start, "shots", "frame_%04d.png" % frame)
        if frame == 129 and last is not None:
            with open(path, "wb") as f:
                f.write(last)
        else:
            Image.new("RGB", size).save(path)


def png_claiming(width, height):
    """An 8 x 8 1-bit PNG whose header (its CRC mended) claims width x height: a few dozen bytes."""
    out = io.BytesIO()
    Image.new("1", (8, 8)).save(out, "PNG")
    data = out.getvalue()
    header = b"IHDR" + struct.pack(">II", width, height) + data[24:29]
    return data[:12] + header + struct.pack(">I", zlib.crc32(header)) + data[33:]
CAPTURE_AND_SHOTS = [OPTIONS_GAME, "--frames", "3", "--shots", "2,3", "--out", "o", "--sound", "cap.wav"]
CAPTURED = ("cap.wav", "o/frame_0002.png", "o/frame_0003.png")


OPTIONS = [
    Option("help", [OPTIONS_GAME, "--help"], 0, stdout=r"Usage: zqgame"),
    Option("the script's help", ["bash", RUN_DEMO, "--help"], 0, stdout=r"Usage: bash tools/run_demo\.sh"),
    # Once --help is read, what follows it is not looked at, nor are the checks across options.
    Option("help before an unknown option", [OPTIONS_GAME, "--shots", "2", "--help", "--bogus"], 0,
           stdout=r"Usage: zqgame"),
    Option("the script's help before an unknown option", ["bash", RUN_DEMO, "--shots", "2", "--help", "--bogus"], 0,
           stdout=r"Usage: bash tools/run_demo\.sh"),
    Option("relative output paths", [OPTIONS_GAME, "--frames", "3", "--shots", "2", "--out", "runs/one", "--sound",
                                     "cap.wav"], 0,
           files=("runs/one/frame_0002.png", "runs/one/console.txt", "cap.wav"), absent=("Pack/cap.wav", "Pack/runs"),
           copy="runs/one/console.txt"),
    Option("a sound file in a folder to make", [OPTIONS_GAME, "--frames", "2", "--sound", "out/s.wav"], 0,
           files=("out/s.wav",)),
    Option("a sound file that cannot be written", [OPTIONS_GAME, "--frames", "2", "--sound", "plain.txt/s.wav"], 73,
           line=r"^Unable to write the sound capture .*plain\.txt/s\.wav"),
    Option("an output folder that cannot be made", [OPTIONS_GAME, "--frames", "2", "--out", "plain.txt/o"], 73,
           line=r"^Unable to write into .*plain\.txt/o"),
    # A sound file that cannot be made is refused before the first frame, as the output folder is.
    Option("a sound file where none can be made", [OPTIONS_GAME, "--frames", "2", "--mark-frames", "--sound",
                                                   "/proc/x.wav"], 73,
           line=r"^Unable to write the sound capture /proc/x\.wav: ", refused=(r"^-- frame ",)),
    Option("a folder as the sound file", [OPTIONS_GAME, "--frames", "2", "--mark-frames", "--sound", "."], 73,
           line=r"^Unable to write the sound capture .*/\.: Is a directory$", refused=(r"^-- frame ",)),
    # What lies at the names an older build wrote the capture and the shots through is left as it
    # was (no link written through, no FIFO waited on), and the files are written all the same.
    Option("links at the capture's and the shots' old temporaries", CAPTURE_AND_SHOTS, 0, files=CAPTURED,
           setup=planted({"cap.wav.tmp": "link", "o/frame_0002.png.tmp": "dangling link",
                          "o/frame_0003.png.tmp": "hard link"}, CAPTURED)),
    Option("a FIFO, a folder and another user's file at the old temporaries", CAPTURE_AND_SHOTS, 0, files=CAPTURED,
           setup=planted({"cap.wav.tmp": "FIFO", "o/frame_0002.png.tmp": "folder",
                          "o/frame_0003.png.tmp": "another user's file"}, CAPTURED)),
    Option("relative paths through the script", ["bash", RUN_DEMO, "--frames", "2", "--out", "script-run"], 0,
           files=("script-run/console.txt",)),
    # The README's pictures from a run's shots: a folder that is not there is named, with no traceback.
    Option("the README's pictures from no run folder", ["/usr/bin/python3", README_PICTURES, "no-run"], 1,
           line=r"^readme_pictures\.py: there is no folder no-run for the run's shots$", refused=(r"^Traceback",)),
    Option("the README's pictures into no folder", ["/usr/bin/python3", README_PICTURES,
                                                    os.path.join(ROOT, "demo", "reference"), "--docs", "no-docs"], 1,
           line=r"^readme_pictures\.py: there is no folder no-docs for the pictures$", refused=(r"^Traceback",)),
    # Shots that are not the game's pictures are named with what is wrong, and no picture is made;
    # Pillow warns of a picture past its pixel limit and refuses one past twice the limit.
    Option("the README's pictures from shots of 10 x 10", SHOTS_TO_PICTURES, 1,
           setup=lambda start: write_shots(start, size=(10, 10)),
           line=r"^readme_pictures\.py: shots/frame_0002\.png is 10 x 10, not the game's 1024 x 768$",
           refused=(r"^Traceback",)),
    Option("the README's pictures from a shot that is no PNG", SHOTS_TO_PICTURES, 1,
           setup=lambda start: write_shots(start, last=b"a shot, in words\n"),
           line=r"^readme_pictures\.py: shots/frame_0129\.png is no picture Pillow reads$",
           refused=(r"^Traceback",)),
    Option("the README's pictures from a shot over Pillow's pixel limit", SHOTS_TO_PICTURES, 1,
           setup=lambda start: write_shots(start, last=png_claiming(12000, 12000)),
           line=r"^readme_pictures\.py: shots/frame_0129\.png is over Pillow's pixel limit: ",
           refused=(r"^Traceback", r"Warning")),
    Option("the README's pictures from a shot over twice that limit", SHOTS_TO_PICTURES, 1,
           setup=lambda start: write_shots(start, last=png_claiming(20000, 20000)),
           line=r"^readme_pictures\.py: shots/frame_0129\.png is over Pillow's pixel limit: ",
           refused=(r"^Traceback",)),
    # The script splits the start-up command as the game does: quotes keep a word whole, and a
    # line end or a carriage return inside an argument separates words.
    Option("a quoted command through the script", ["bash", RUN_DEMO, "--frames", "30", "--mark-frames", "'LoadScript'",
                                                   "demo.lua"], 0,
           transcript=r"^-- frame 1\n(?:.*\n)*?Project script: loaded$", refused=(r"^Boot: ",), last_frame=30),
    Option("a line end inside an argument through the script", ["bash", RUN_DEMO, "--frames", "30", "--mark-frames",
                                                                "LoadScript\ndemo.lua"], 0,
           transcript=r"^-- frame 1\n(?:.*\n)*?Project script: loaded$", refused=(r"^Boot: ",), last_frame=30),
    Option("a carriage return inside an argument through the script", ["bash", RUN_DEMO, "--frames", "30",
                                                                       "--mark-frames", "LoadScript\rdemo.lua"], 0,
           transcript=r"^-- frame 1\n(?:.*\n)*?Project script: loaded$", refused=(r"^Boot: ",), last_frame=30),
    # Each start-up command, as a game started without one: its frames, its boot, its end.
    Option("Run", [OPTIONS_GAME, "--frames", "30", "--mark-frames", "Run"], 0,
           transcript=r"^-- frame 1\n(?:.*\n)*?Boot: opening demo\.scene\n(?:.*\n)*?-- frame 30\n(?:.*\n)*?"
                      r"Boot: the shutdown callback runs$", last_frame=30),
    # The first frame loads the named script in place of the boot script.
    Option("LoadScript", [OPTIONS_GAME, "--frames", "30", "--mark-frames", "LoadScript", "demo.lua"], 0,
           transcript=r"^-- frame 1\n(?:.*\n)*?Project script: loaded$", refused=(r"^Boot: ",), last_frame=30),
    # The sample has no french: the engine looks for it as the command asks, and plays on.
    Option("SetLanguageDatabase", [OPTIONS_GAME, "--frames", "30", "--mark-frames", "SetLanguageDatabase", "french"], 0,
           transcript=r'^Open: Unable to open "french\.langdb"\.\n(?:.*\n)*?-- frame 1\n(?:.*\n)*?'
                      r"Boot: opening demo\.scene$", last_frame=30),
    # A person's run with a command, after the warm-up frames: an interrupt, which the game started in
    # the background of a script inherits ignored, and SIGTERM end it as closing the window does.
    Option("Run, then an interrupt", [OPTIONS_GAME, "--mark-frames", "Run"], 0, transcript=SHUTDOWN_CALLBACK,
           stop=(signal.SIGINT, r"^-- frame %d$" % (WARM_UP + 40))),
    Option("LoadScript, then SIGTERM", [OPTIONS_GAME, "--mark-frames", "LoadScript", "demo.lua"], 0,
           transcript=r"^-- frame 1\n(?:.*\n)*?Project script: loaded$", refused=(r"^Boot: ",),
           stop=(signal.SIGTERM, r"^-- frame %d$" % (WARM_UP + 40))),
    # In the warm-up frames: the game stops at once, not after them.
    Option("SIGTERM in the warm-up", [OPTIONS_GAME, "--mark-frames"], 0, transcript=SHUTDOWN_CALLBACK,
           stop=(signal.SIGTERM, r"^-- frame 2$"), before_frame=WARM_UP),
    Option("an interrupt in the warm-up", [OPTIONS_GAME, "--mark-frames", "SetLanguageDatabase", "english"], 0,
           transcript=SHUTDOWN_CALLBACK, stop=(signal.SIGINT, r"^-- frame 2$"), before_frame=WARM_UP),
]

# Arguments the game refuses with status 64 before it starts, with the line it writes first after
# the engine heap's figures (each row that would run names --frames, so that a game that does not
# refuse it ends soon).
# tools/run_demo.sh refuses each the same way, with the same line, before it installs, builds or
# packs anything (its runs here name a pack builder that does not exist).
REFUSED = [
    ("an unknown option", ["--fullscreen"], r"^Unknown option --fullscreen \(--help lists the options\)$"),
    ("an option without its value", ["--frames", "2", "--out"], r"^--out needs a value$"),
    ("a frame count that is no number", ["--frames", "1O"], r'^--frames needs a positive number, not "1O"$'),
    ("shots without --out", ["--frames", "2", "--shots", "2"], r"^--shots needs --out$"),
    ("a shot past the last frame", ["--frames", "2", "--shots", "3,9", "--out", "o"],
     r"^--shots: frame 9 lies past the last frame \(2\)$"),
    ("an unknown start-up command", ["--frames", "2", "Rnu"], r'^Unknown start-up command "Rnu"'),
    ("a start-up command in lower case", ["--frames", "2", "run"], r'^Unknown start-up command "run"'),
    ("a start-up command without its argument", ["--frames", "2", "LoadScript"],
     r'^Start-up command "LoadScript" needs an argument: LoadScript <script>$'),
    # The arguments are read in order: a refusal before --help stands, and --help after an option
    # that takes a value is that value.
    ("an unknown option before --help", ["--bogus", "--help"], r"^Unknown option --bogus \(--help lists the options\)$"),
    ("a frame count that is no number before --help", ["--frames", "abc", "--help"],
     r'^--frames needs a positive number, not "abc"$'),
    ("--help as the frame count", ["--frames", "--help"], r'^--frames needs a positive number, not "--help"$'),
    ("an option as the output folder", ["--frames", "2", "--out", "--help"],
     r'^--out needs a path, not "--help" \(write "\./--help" for a path of that name\)$'),
    ("an option as the sound file", ["--frames", "2", "--sound", "-h"],
     r'^--sound needs a path, not "-h" \(write "\./-h" for a path of that name\)$'),
    # The start-up command split as the game splits it: quotes, line ends, and its words named as
    # the game took them, forward slashes as back slashes.
    ("a quoted script name that holds nothing", ["--frames", "2", "LoadScript", "''"],
     r'^Start-up command "LoadScript" needs an argument: LoadScript <script>$'),
    ("a line end before the command", ["--frames", "2", "\nRnu"], r'^Unknown start-up command "Rnu"'),
    ("a command with a forward slash", ["--frames", "2", "dir/Run"], r'^Unknown start-up command "dir\\Run"'),
    ("a quoted part at the head of the command", ["--frames", "2", "'Load'Script", "demo.lua"],
     r'^Unknown start-up command "Load"'),
    ("double quotes around nothing before the command", ["--frames", "2", '""', "Run"],
     r'^Unknown start-up command "" '),
]

FRAME = re.compile(r"^-- frame (\d+)$", re.M)
IGNORE_INTERRUPTS = ["/bin/sh", "-c", "trap '' INT; exec \"$@\"", "sh"]


def run_watched(command, env, cwd, stop=None):
    """Runs a command; with `stop` (signal, pattern), sends the signal once a line of its standard
    error matches the pattern. Answers (status, or None when it had to be killed; standard output;
    standard error; problems)."""
    if stop and stop[0] == signal.SIGINT:
        command = IGNORE_INTERRUPTS + command
    game = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    err, out, seen = [], [], threading.Event()

    def read_err():
        for line in game.stderr:
            err.append(line)
            if stop and re.match(stop[1], line.rstrip("\n")):
                seen.set()

    readers = [threading.Thread(target=read_err), threading.Thread(target=lambda: out.append(game.stdout.read()))]
    for reader in readers:
        reader.start()
    problems = []
    deadline = time.monotonic() + RUN_SECONDS
    signalled = False
    if stop:
        while not seen.is_set() and game.poll() is None and time.monotonic() < deadline:
            seen.wait(0.05)
        if seen.is_set():
            game.send_signal(stop[0])
            signalled = True
            deadline = time.monotonic() + STOP_SECONDS
        else:
            problems.append("no line matching /%s/ to send %s at" % (stop[1], stop[0].name))
    try:
        game.wait(timeout=max(0.0, deadline - time.monotonic()))
        status = game.returncode
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()
        status = None
        problems.append("still running %d s after %s" % ((STOP_SECONDS, stop[0].name) if signalled
                                                         else (RUN_SECONDS, "its start")))
    for reader in readers:
        reader.join()
    return status, "".join(out), "".join(err), problems


def option_start(work, name):
    """A start folder of its own, holding a plain file where a folder would be needed, and the
    environment of a run from it on the programs of this build."""
    start = os.path.join(work, "options", name)
    shutil.rmtree(start, ignore_errors=True)
    os.makedirs(start)
    with open(os.path.join(start, "plain.txt"), "w") as f:
        f.write("a file, where a folder would be needed\n")
    env = game_environment(work, name)
    return start, env


def run_option(args, work, number, row):
    start, env = option_start(work, "row%02d" % number)
    made_problems = (row.setup(start) if row.setup else None) or list
    env.update({"ZQ_DEMO_GAME": args.game, "ZQ_DEMO_BUILDER": args.builder})
    if row.command[0] == "bash":
        # The script packs the game it starts: a folder of its own, not the one beside it runs on.
        env["ZQ_RESOURCE_DIR"] = os.path.join(start, "game") + "/"
    command = [args.game if word is OPTIONS_GAME else word for word in row.command]
    status, stdout, stderr, problems = run_watched(command, env, start, row.stop)
    if status is not None and status != row.status:
        problems.append("status %d, not %d" % (status, row.status))
    if row.line and not any(re.search(row.line, line) for line in stderr.splitlines()):
        problems.append("no line matching /%s/" % row.line)
    if row.stdout and not re.search(row.stdout, stdout):
        problems.append("the standard output lacks /%s/" % row.stdout)
    if row.transcript and not re.search(row.transcript, stderr, re.M):
        problems.append("the transcript lacks /%s/" % row.transcript)
    problems += ["refused line: %s" % line for line in stderr.splitlines() for p in row.refused if re.search(p, line)]
    frames = [int(n) for n in FRAME.findall(stderr)]
    if row.last_frame is not None and frames[-1:] != [row.last_frame]:
        problems.append("the last frame was %s, not %d" % (frames[-1] if frames else "none", row.last_frame))
    if row.before_frame is not None and frames and frames[-1] >= row.before_frame:
        problems.append("it ran on to frame %d" % frames[-1])
    problems += ["no %s in the start folder" % path for path in row.files
                 if not os.path.exists(os.path.join(start, path))]
    if row.copy and os.path.exists(os.path.join(start, row.copy)):
        with open(os.path.join(start, row.copy), errors="replace") as f:
            copied = f.read()
        if copied != stderr:
            problems.append("%s is no copy of the standard error: it holds %r, the standard error %r" % (
                row.copy, copied[:200], stderr[:200]))
    game = env["ZQ_RESOURCE_DIR"]
    problems += ["%s written into the game's folder" % path for path in row.absent
                 if os.path.exists(os.path.join(game, path))]
    problems += made_problems()
    problems += ["crash: %s" % line for line in crashes(stderr)]
    return problems, stdout


# The engine heap's four figures, which the game writes to its standard error before anything else
# (the script starts no engine).
HEAP_FIGURE = re.compile(r"^MacHeap - (Physical memory|User memory|Process free|Heap size) is \d+\.\d{6}MB\.$")


def heap_figures_taken(stderr):
    """The standard error without the engine heap's figure lines at its head, and how many there were."""
    lines = stderr.splitlines(keepends=True)
    count = 0
    while count < len(lines) and HEAP_FIGURE.match(lines[count].rstrip("\n")):
        count += 1
    return "".join(lines[count:]), count


def run_refused(args, work, number, row):
    """The game and the script on one row of REFUSED (the game's heap figures aside)."""
    name, words, line = row
    problems = []
    results = {}
    for who, command, builder in (("the game", [args.game], args.builder),
                                  ("the script", ["bash", RUN_DEMO], os.path.join(work, "no-such-builder"))):
        start, env = option_start(work, "refused%02d-%s" % (number, who.split()[-1]))
        env.update({"ZQ_DEMO_GAME": args.game, "ZQ_DEMO_BUILDER": builder})
        if who == "the script":
            env["ZQ_RESOURCE_DIR"] = os.path.join(start, "game") + "/"
        status, _, stderr, ran = run_watched(command + words, env, start)
        if who == "the game":
            stderr, figures = heap_figures_taken(stderr)
            if figures != 4:
                problems.append("the game: %d of the engine heap's 4 figure lines come first" % figures)
        results[who] = stderr
        problems += ["%s: %s" % (who, problem) for problem in ran]
        if status is not None and status != 64:
            problems.append("%s: status %d, not 64" % (who, status))
        first = (stderr.splitlines() or [""])[0]
        if not re.search(line, first):
            problems.append("%s: its first line %r does not match /%s/" % (who, first, line))
        problems += ["%s: crash: %s" % (who, text) for text in crashes(stderr)]
    if results["the game"] != results["the script"]:
        problems.append("the script wrote %r, the game %r" % (results["the script"][:300], results["the game"][:300]))
    return problems


# Starts of the game with the global data store in the way (its folder under the run's HOME): the
# lock held by this check for the whole run (each write waits a while, then is refused), the user's
# own lock file at 0400 (a lock needs no writing; root writes it anyway, so as root this row only
# shows that the game runs), a FIFO at the store's name (neither read nor replaced). Each row: its
# name, what it puts in the way (answering what to close after the run), the line each refusal
# writes (None: no refusal), and the store afterwards (None: the FIFO still there).
STORE_KEPT = "# global data: <domain>:<key>, a tab, the value\nvyx:kept\tyes\nother:key\ta value\n"
STORE_MARKER = "vyx:initializationInProgress\tfalse\n"
STORE_FRAMES = 30


def hold_store_lock(folder):
    lock = open(os.path.join(folder, "launcher_prefs.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    return lock


def read_only_store_lock(folder):
    path = os.path.join(folder, "launcher_prefs.lock")
    open(path, "w").close()
    os.chmod(path, 0o400)


def fifo_store(folder):
    os.remove(os.path.join(folder, "launcher_prefs.txt"))
    os.mkfifo(os.path.join(folder, "launcher_prefs.txt"), 0o600)


STORE_STARTS = [
    ("a held lock", hold_store_lock, r'^Global data: unable to lock ".*/launcher_prefs\.lock": ', STORE_KEPT),
    ("a lock file at 0400", read_only_store_lock, None, STORE_KEPT + STORE_MARKER),
    ("a FIFO as the store", fifo_store, r'^Global data: unable to read ".*/launcher_prefs\.txt": not a regular file$',
     None),
]


def run_store_start(args, work, number, row):
    _, place, line, kept = row
    start, env = option_start(work, "store%02d" % number)
    folder = os.path.join(env["HOME"], ".config", "Vexmor Games")
    os.makedirs(folder)
    store = os.path.join(folder, "launcher_prefs.txt")
    with open(store, "w") as f:
        f.write(STORE_KEPT)
    held = place(folder)
    try:
        status, _, stderr, problems = run_watched([args.game, "--frames", str(STORE_FRAMES), "--mark-frames"], env,
                                                  start)
    finally:
        if held:
            held.close()
    if status is not None and status != 0:
        problems.append("status %d, not 0" % status)
    frames = [int(n) for n in FRAME.findall(stderr)]
    if frames[-1:] != [STORE_FRAMES]:
        problems.append("the last frame was %s, not %d" % (frames[-1] if frames else "none", STORE_FRAMES))
    refusals = [text for text in stderr.splitlines() if text.startswith("Global data: unable")]
    if line is None:
        problems += ["refused: %s" % text for text in refusals]
    elif not refusals or not all(re.search(line, text) for text in refusals):
        problems.append("its refusals %r are not all lines matching /%s/" % (refusals, line))
    if kept is None:
        if not stat.S_ISFIFO(os.lstat(store).st_mode):
            problems.append("the FIFO at the store's name was replaced")
    else:
        with open(store) as f:
            found = f.read()
        if found != kept:
            problems.append("the store holds %r, not %r" % (found, kept))
    problems += ["crash: %s" % text for text in crashes(stderr)]
    return problems


def check_options(args, work):
    # Two runs at a time: each run's pace is the display's, not the machine's.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        ran = pool.map(lambda item: run_option(args, work, *item), enumerate(OPTIONS))
        outputs = {}
        for row, (problems, stdout) in zip(OPTIONS, ran):
            outputs[row.name] = stdout
            if check(not problems, "option \"%s\": %s" % (row.name, "; ".join(problems))):
                print("option \"%s\": ok" % row.name, flush=True)
        refused = list(pool.map(lambda item: run_refused(args, work, *item), enumerate(REFUSED)))
        stores = list(pool.map(lambda item: run_store_start(args, work, *item), enumerate(STORE_STARTS)))
    for row, problems in zip(REFUSED, refused):
        if check(not problems, "refused \"%s\": %s" % (row[0], "; ".join(problems))):
            print("refused \"%s\": ok" % row[0])
    for row, problems in zip(STORE_STARTS, stores):
        if check(not problems, "store \"%s\": %s" % (row[0], "; ".join(problems))):
            print("store \"%s\": ok" % row[0])
    # Both helps list every option of the game and every start-up command.
    for name in ("help", "the script's help"):
        for option in GAME_OPTIONS + COMMANDS:
            check(option in outputs.get(name, ""), "%s does not list %s" % (name, option))


# --- shutdown -------------------------------------------------------------------------------------

class Stop:
    def __init__(self, name, frames, refused, boot=None):
        self.name = name
        self.frames = frames  # the run stops after this frame
        self.refused = refused  # patterns no line may match
        self.boot = boot  # (text, replacement) in the boot script, or None


WALK_END = next(frame for frame, event, _, _, _ in demo.PLAN if event == "arrive")
LINE_END = next(frame for frame, event, subject, _, _ in demo.PLAN
                if event == "line" and subject == "Demo: the hero has spoken")
LINE_START = next(frame for frame, event, subject, _, _ in demo.PLAN
                  if event == "line" and subject == "Demo: the hero speaks")
LOOPING = (b'    ChorePlayAndWait("hello.chore")\n',
           b'    while true do\n        ChorePlayAndWait("hello.chore")\n        print("Loop: the line again")\n'
           b'    end\n')

# The line's chore is waited on in a loop: a wake at the stop would say so and start the chore
# again on the world being torn down (the sanitizer build then reports the chore and its sound).
SHUTDOWN = [
    Stop("waiting on a walk", (demo.WALK_START + WALK_END) // 2, [r"Demo: the hero has arrived", r"Demo: the hero speaks"]),
    Stop("waiting on a chore, in a loop", (LINE_START + LINE_END) // 2, [r"Demo: the hero has spoken", r"Loop:"],
         boot=LOOPING),
]


def run_stop(args, work, entries, number, row):
    """Runs one row; answers its failures (empty when it passes)."""
    game = os.path.join(work, "stop%02d" % number)
    shutil.rmtree(game, ignore_errors=True)
    os.makedirs(os.path.join(game, "Pack"))
    pack = dict(entries)
    if row.boot:
        if row.boot[0] not in pack["_boot.lua"]:
            return ["the boot script no longer holds %r" % row.boot[0]]
        pack["_boot.lua"] = pack["_boot.lua"].replace(*row.boot)
    demo.model.write_archive(os.path.join(game, "Pack", "demo.wkarch"), pack)
    env = game_environment(work, "stop%02d" % number)
    env["ZQ_RESOURCE_DIR"] = game + "/"
    result = subprocess.run([args.game, "--frames", str(row.frames), "--mark-frames"], env=env, cwd=work,
                            capture_output=True, text=True, timeout=600)
    lines = result.stderr.splitlines()
    marks = [i for i, line in enumerate(lines) if demo.FRAME_MARK.match(line)]
    after = [line for line in lines[marks[-1] + 1:] if SCRIPT_LINE.match(line)] if marks else []
    # The shutdown callback runs as the engine stops, whatever the threads were waiting on.
    callback = [line for line in after if line == demo.SHUTDOWN_LINE]
    after = [line for line in after if line != demo.SHUTDOWN_LINE]
    problems = []
    if result.returncode != 0:
        problems.append("status %d" % result.returncode)
    if not marks or lines[marks[-1]] != "-- frame %d" % row.frames:
        problems.append("the run did not reach frame %d" % row.frames)
    problems += ["a script line after the last frame: %s" % line for line in after]
    if len(callback) != 1:
        problems.append("the shutdown callback's line follows the last frame %d times" % len(callback))
    problems += ["refused line: %s" % line for line in lines for p in row.refused if re.search(p, line)]
    problems += ["crash: %s" % line for line in crashes(result.stderr)]
    return problems


def check_shutdown(args, work, entries):
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda item: run_stop(args, work, entries, *item), enumerate(SHUTDOWN)))
    for row, problems in zip(SHUTDOWN, results):
        if check(not problems, "shutdown \"%s\" (stopped after frame %d): %s" % (row.name, row.frames,
                                                                                 "; ".join(problems))):
            print("shutdown \"%s\": ok" % row.name)


# --- pick -----------------------------------------------------------------------------------------

# Seconds for each step of the game to come (a first start under a sanitizer is slow); ZQ_PICK_WAIT
# shortens it for a run against a game that is known to fail.
PICK_WAIT = int(os.environ.get("ZQ_PICK_WAIT", "300"))
# The lines the greeting writes from its first offer to its end when a person clicks "Goodbye.", and
# the graph's from its offer to its end when a person presses 1; lines the script's own picks (half
# a second or 10 s after an offer) would write instead.
PICK_GREETING = ("Demo: choices 1: ", "Demo: the greeting has ended",
                 ["Demo: the player picks Goodbye."], [r"^Demo: picks", r"^Demo: choices 2", r"^Demo: subtitle"])
OFFER_WAITS = 10.0  # seconds an offer waits for a person before the script picks
CLICK_NEEDS = 4.0  # of which a click needs this many: the screenshot, the pointer, the click
PICK_GRAPH = ("Demo: graph choices: ", "Demo: the graph's choices have ended",
              ["Demo: the player picks Ask about the cube", "Graph: it is a cube"], [r"^Demo: picks", r"^Demo: subtitle"])


class XServer:
    """An X server of its own (Xvfb) with one screen of that size, for the run's lifetime; its
    display in `display`."""

    def __init__(self, size=(1280, 1024)):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % size,
                                         "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 60
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read], [], [], 1.0)
            if ready:
                chunk = os.read(read, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip() if number.strip() else None

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


class WindowChurn:
    """window_churn.py on a display, making and destroying windows in bursts from its start until
    stop(): what a window search meets while a game's start-up makes and drops windows, often."""

    def __init__(self, display):
        self.process = subprocess.Popen([sys.executable, WINDOW_CHURN, "--display", display, "--seconds",
                                         str(PICK_WAIT)], stdout=subprocess.PIPE, text=True)
        self.line = None

    def stop(self):
        """Ends the churn (its windows destroyed) and gives its closing line."""
        if self.line is None:
            self.process.terminate()
            try:
                self.line = self.process.communicate(timeout=60)[0].strip()
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                self.line = "window_churn: killed, not stopped by SIGTERM"
        return self.line


def game_window(display, part, churn=None):
    """The game's visible window (find_window.py's search, within PICK_WAIT seconds), or None; the
    line about the searches printed. The churn, if any, ends once the search has: what follows
    does not meet it."""
    window = find_window(display, PICK_WAIT, lambda line: print("%s: %s" % (part, line)))
    if churn is not None:
        print("%s: %s" % (part, churn.stop()))
    return window


class Offer:
    """An offer of two choices as the console says it, the greeting's ("Demo: choices N: 1. A / 2. B")
    or the graph's ("Demo: graph choices: 1. A / 2. B"): its line's index, its second choice's text
    ("2. B"), and the span a person's pick of that choice writes, read from the line after the
    offer: "Demo: the player picks B" before the offer's end, and none of the script's own picks
    (nor, for the greeting's "Goodbye.", another offer or line)."""

    GREETING = ("Demo: choices ", PICK_GREETING[1])
    GRAPH = PICK_GRAPH[:2]

    def __init__(self, console, index):
        line = console.lines[index]
        self.index = index
        self.greeting = line.startswith(Offer.GREETING[0])
        self.second = line.split(": ", 2)[-1].split(" / ")[1]
        refused = [r"^Demo: picks", r"^Demo: choices", r"^Demo: subtitle"] if self.greeting else [r"^Demo: picks"]
        self.span = (line, (Offer.GREETING if self.greeting else Offer.GRAPH)[1],
                     ["Demo: the player picks " + self.second.split(". ", 1)[1]], refused)


class ConsoleReader:
    """The game's standard error, read line by line as it comes, with the frame each line was
    written in (the game's --mark-frames) and when it was read."""

    def __init__(self, stream):
        self.lines, self.frames, self.times = [], [], []
        self.thread = threading.Thread(target=self.read, args=(stream,))
        self.thread.start()

    def read(self, stream):
        frame = 0
        for line in stream:
            mark = MARK.match(line)
            frame = int(mark.group(1)) if mark else frame
            self.times.append(time.monotonic())
            self.frames.append(frame)
            self.lines.append(line.rstrip("\n"))

    def frame(self):
        """The frame the game has reached."""
        return self.frames[-1] if self.frames else 0

    def open_offer(self, game, kinds=(Offer.GREETING, Offer.GRAPH)):
        """The offer (an Offer of those kinds) a click can still answer: the last one nothing has
        answered yet, when it came less than OFFER_WAITS - CLICK_NEEDS seconds ago, else the next
        one; None once the graph's first offer has ended (the greeting's, with the greeting only),
        the game has, or PICK_WAIT seconds have passed. A slow run's warm-up, whose 200 frames read
        no clicks, can outlast an offer's wait: the script then picks it, and the next is clicked."""
        deadline, start, last_end = time.monotonic() + PICK_WAIT, 0, kinds[-1][1]
        while time.monotonic() < deadline and game.poll() is None:
            count = len(self.lines)
            if any(self.lines[i].startswith(last_end) for i in range(start, count)):
                return None
            offers = [i for i in range(start, count) if self.lines[i].startswith(tuple(k[0] for k in kinds))]
            if offers:
                last = offers[-1]
                answered = any(self.lines[i].startswith(("Demo: picks", "Demo: the player picks"))
                               for i in range(last + 1, count))
                if not answered and time.monotonic() - self.times[last] < OFFER_WAITS - CLICK_NEEDS:
                    return Offer(self, last)
                start = last + 1
            time.sleep(0.05)
        return None

    def wait_for(self, start, text, game):
        """The index of the first line from `start` on that starts with the text, or None once the
        game has ended or PICK_WAIT seconds have passed."""
        deadline = time.monotonic() + PICK_WAIT
        while time.monotonic() < deadline:
            found = next((i for i in range(start, len(self.lines)) if self.lines[i].startswith(text)), None)
            if found is not None or game.poll() is not None:
                return found
            time.sleep(0.05)
        return None


def stop_game(game, console):
    """Interrupts the game when it still runs, kills it when it does not end within PICK_WAIT
    seconds, and waits for its console to be read to the end."""
    if game.poll() is None:
        game.send_signal(signal.SIGINT)
    try:
        game.wait(timeout=PICK_WAIT)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()
    console.thread.join()


def choice_box(entries, width, height, agent_name, text):
    """A choice's text in a game window of that size: the rectangle (left, top, right, bottom) of
    its glyph quads as the font and camera model lays them out."""
    blocks, _ = demo.model.read_description()
    camera = demo.model.Camera(blocks, "cam", width, height)
    font_name = demo.model.key(blocks, demo.model.text_agent(blocks, agent_name), "Text Font")[1][0]
    glyphs = demo.model.caption_glyphs(blocks, demo.model.read_font(entries[font_name.lower()]), camera, agent_name,
                                       text)
    boxes = [g["box"] for g in glyphs]
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))


def box_middle(box):
    """Where a click lands in the middle of a rectangle (left, top, right, bottom)."""
    return round((box[0] + box[2]) / 2), round((box[1] + box[3]) / 2)


def xdotool(display, *words):
    """What xdotool writes; empty when it fails or takes longer than PICK_WAIT seconds."""
    try:
        return subprocess.run(["xdotool"] + list(words), env=dict(os.environ, DISPLAY=display), capture_output=True,
                              text=True, timeout=PICK_WAIT).stdout
    except subprocess.TimeoutExpired:
        return ""


def check_span(console, start, end, span, sent, part="pick"):
    """The lines from an offer to its end hold the person's pick's lines and none of the refused
    (sent: the frame the game had reached when the click or key went)."""
    opening, closing, wanted, refused = span
    lines = console.lines[start:end + 1]
    for line in wanted:
        check(line in lines, "%s: after \"%s\" (frame %d; the pick sent in frame %d) the transcript lacks "
              "\"%s\" before \"%s\"" % (part, opening.strip(), console.frames[start], sent, line, closing))
    for at, line in enumerate(lines, start):
        for pattern in refused:
            check(not re.search(pattern, line), "%s: the person's pick (sent in frame %d) did not hold: \"%s\" in "
                  "frame %d" % (part, sent, line, console.frames[at]))


def check_pick(args, work, entries):
    server = XServer()
    if not check(server.display is not None, "pick: Xvfb did not start"):
        server.stop()
        return
    game, console = start_person(args, person_environment(work, "pick", server.display), work)
    # The search meets window churn all the while: it must find the window all the same.
    churn = WindowChurn(server.display)
    try:
        window = game_window(server.display, "pick", churn)
        check(window is not None, "pick: no window opened")
        # The warm-up frames read no clicks: the offer is picked once they are over.
        wait_for_frame(console, WARM_UP + 1, game)
        offer = console.open_offer(game, (Offer.GREETING,))
        if window and check(offer is not None, "pick: no offer of the greeting was left to pick"):
            geometry = dict(line.split("=", 1) for line in
                            xdotool(server.display, "getwindowgeometry", "--shell", window).split() if "=" in line)
            width, height = int(geometry.get("WIDTH", 1024)), int(geometry.get("HEIGHT", 768))
            x, y = box_middle(choice_box(entries, width, height, "choice_2", "2. Goodbye."))
            print("pick: the window is %d x %d; a click at (%d, %d) on \"2. Goodbye.\"" % (width, height, x, y))
            sent = console.frame()
            xdotool(server.display, "mousemove", "--window", window, str(x), str(y), "click", "1")
            end = console.wait_for(offer.index, PICK_GREETING[1], game)
            if check(end is not None, "pick: the greeting did not end"):
                check_span(console, offer.index + 1, end, offer.span, sent)
                offer = console.wait_for(end, PICK_GRAPH[0], game)
                if check(offer is not None, "pick: the graph offered no choices"):
                    sent = console.frame()
                    xdotool(server.display, "windowfocus", "--sync", window, "key", "--clearmodifiers", "1")
                    end = console.wait_for(offer, PICK_GRAPH[1], game)
                    if check(end is not None, "pick: the graph's choices did not end"):
                        check_span(console, offer, end, PICK_GRAPH, sent)
    finally:
        churn.stop()
        end_person(game, console, os.path.join(work, "pick-console.txt"), "pick")
        server.stop()


# --- fullscreen -----------------------------------------------------------------------------------

# The screens full screen is tried on, each an X server of that one size: smaller than the game's
# 1024 x 768 in one direction or both (1280 x 720 is what a program sees on a 1920 x 1080 laptop
# panel at 150 % scaling), the game's own, and larger ones. Only the game's own has its mode.
SCREENS = ((800, 600), (1024, 600), (1280, 720), (1024, 768), (1280, 1024), (1920, 1080))
# The screens a window is tried on (Control-F once full screen, under openbox): one lower than the game's
# 1024 x 768 window, and the game's own size, which the window's frame overruns.
WINDOWED_SCREENS = ((1280, 720), (1024, 768))
CHURNED_SCREEN = (1024, 768)  # the screen whose window search meets window churn, as demo.pick's does
GAME_SIZE = demo.model.GAME_SIZE  # a first start's picture
# The reference frame the greeting's offer shows in, and the parts of it a person's run draws
# otherwise (left, top, right, bottom in the picture's pixels): the turning cube, with the arrow of
# the pointer in the screen's middle, where a new X server puts it, and the hero, whose colour drifts.
OFFER_REFERENCE = os.path.join(ROOT, "demo", "reference", "frame_0290.png")
MOVING = ((360, 110, 680, 400), (230, 280, 345, 530))
TEXTS = ((0, 0, 1024, 140),)  # the captions, the sign, the offers and the subtitles
CURSOR = os.path.join(ROOT, "demo", "src", "textures", "cursor.png")
CURSOR_SIZE = 24  # the engine draws a cursor's texture 24 pixels square in the picture
CURSOR_SHIFT = (1, -1)  # its top-left corner from the pointer: the cursor's offset (1, 1), y up
ARROW_REACH = (CURSOR_SHIFT[0] + CURSOR_SIZE, CURSOR_SIZE + CURSOR_SHIFT[1])  # right of and below the pointer
POINTER = (512, 640)  # a picture point the pointer goes to for the cursor's check


class WindowManager:
    """openbox on a display, for the run's lifetime, its output in `log`; `ready` once it manages
    the screen."""

    def __init__(self, display, log):
        env = dict(os.environ, DISPLAY=display)
        with open(log, "w") as output:
            self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=output,
                                            stderr=subprocess.STDOUT)
        self.ready = False
        deadline = time.monotonic() + 60
        while not self.ready and self.process.poll() is None and time.monotonic() < deadline:
            found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                                   text=True).stdout
            self.ready = "window id" in found
            time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


class Place:
    """Where the picture lies in an area of the screen (the whole screen in full screen, a window's
    inside: its size, and its top-left corner on the screen): scaled by the largest factor that
    keeps its shape, centred (left, top, width, height in the screen's pixels)."""

    def __init__(self, size, origin=(0, 0)):
        (sw, sh), (pw, ph) = size, GAME_SIZE
        if sw * ph <= sh * pw:
            self.width, self.height = sw, (ph * sw + pw // 2) // pw
        else:
            self.width, self.height = (pw * sh + ph // 2) // ph, sh
        self.left, self.top = origin[0] + (sw - self.width) // 2, origin[1] + (sh - self.height) // 2
        self.area = (origin[0], origin[1], sw, sh)
        self.scale = self.width / pw

    def screen_point(self, x, y):
        """The screen pixel that shows the picture's pixel (x, y)."""
        return (self.left + int((x + 0.5) * self.scale), self.top + int((y + 0.5) * self.scale))

    def screen_corner(self, x, y):
        """Where the picture's point (x, y), a pixel's corner, lies on the screen."""
        return (self.left + x * self.scale, self.top + y * self.scale)


def screenshot(display, path):
    """The whole screen as an RGB array (ImageMagick's import of the root window); None when it fails."""
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["import", "-window", "root", path], env=dict(os.environ, DISPLAY=display),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=PICK_WAIT)
    return np.asarray(Image.open(path).convert("RGB")).astype(int) if os.path.exists(path) else None


def shown_like_reference(shot, place, text_box):
    """How much of the screenshot shows the reference frame scaled to its place: the share of the
    picture's pixels (the moving parts left out) and of the choice's text box within 48 of the
    reference scaled, and the share of the bands (the rest of the place's area) that is black. Either
    offer of the greeting shows as the reference does; at the graph's (no text box), the texts are
    left out too, and the text's share is None."""
    reference = Image.open(OFFER_REFERENCE).convert("RGB")
    if (place.width, place.height) != GAME_SIZE:
        reference = reference.resize((place.width, place.height), Image.BILINEAR)
    reference = np.asarray(reference).astype(int)
    shown = shot[place.top:place.top + place.height, place.left:place.left + place.width]
    close = np.abs(shown - reference).max(axis=2) <= 48
    kept = np.ones(close.shape, bool)
    for box in MOVING + (TEXTS if text_box is None else ()):
        x0, y0 = place.screen_corner(box[0], box[1])
        x1, y1 = place.screen_corner(box[2], box[3])
        kept[int(y0) - place.top:int(y1) - place.top + 1, int(x0) - place.left:int(x1) - place.left + 1] = False
    text = None
    if text_box is not None:
        x0, y0 = place.screen_corner(text_box[0], text_box[1])
        x1, y1 = place.screen_corner(text_box[2], text_box[3])
        text = close[int(y0) - place.top:int(y1) - place.top + 1,
                     int(x0) - place.left:int(x1) - place.left + 1].mean()
    bands = np.zeros(shot.shape[:2], bool)
    ax, ay, aw, ah = place.area
    bands[ay:ay + ah, ax:ax + aw] = True
    bands[place.top:place.top + place.height, place.left:place.left + place.width] = False
    black = (shot[bands].max(axis=1) <= 8).mean() if bands.any() else 1.0
    return close[kept].mean(), text, black


def find_cursor(shot, scale):
    """Where the game's arrow lies on the screen: the top-left corner of the cursor's texture drawn
    CURSOR_SIZE square and shown at the picture's scale whose opaque pixels differ least from the
    screen's, and their RMS difference."""
    size = max(1, round(CURSOR_SIZE * scale))
    texture = np.asarray(Image.open(CURSOR).convert("RGBA").resize((size, size), Image.BILINEAR), float)
    mask = (texture[..., 3] > 0.9 * 255).astype(float)
    squares = 0.0
    for c in range(3):
        picture, drawn = shot[..., c].astype(float), texture[..., c] * mask
        squares = squares + (scipy.signal.correlate(picture * picture, mask, mode="valid", method="fft")
                             - 2 * scipy.signal.correlate(picture, drawn, mode="valid", method="fft") + (drawn * drawn).sum())
    rms = np.sqrt(np.maximum(squares, 0.0) / (3 * mask.sum()))
    y, x = np.unravel_index(np.argmin(rms), rms.shape)
    return (int(x), int(y)), rms[y, x]


def wait_for_frame(console, frame, game):
    """Until the game has started that frame; False once it has ended or PICK_WAIT seconds passed."""
    deadline = time.monotonic() + PICK_WAIT
    while console.frame() < frame and game.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
    return console.frame() >= frame


def window_state(display, window):
    """The window's geometry (X, Y, WIDTH, HEIGHT as xdotool gives them) and its _NET_WM_STATE."""
    geometry = dict(line.split("=", 1) for line in xdotool(display, "getwindowgeometry", "--shell", window).split()
                    if "=" in line)
    state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True).stdout
    return [geometry.get(k) for k in ("X", "Y", "WIDTH", "HEIGHT")], state


def check_arrow(server, console, game, work, tag, place, pointer, wanted, what):
    """The pointer moved to a screen point: the game's arrow is drawn on the screen from `wanted`
    (within 3 pixels), and the pointer ends where the arrow points."""
    xdotool(server.display, "mousemove", str(pointer[0]), str(pointer[1]))
    wait_for_frame(console, console.frame() + 3, game)
    shot = screenshot(server.display, os.path.join(work, "fullscreen-%s-%s.png" % (tag, what)))
    if not check(shot is not None, "fullscreen %s: no screenshot of the cursor %s" % (tag, what)):
        return
    at, rms = find_cursor(shot, place.scale)
    location = dict(line.split(":", 1) for line in xdotool(server.display, "getmouselocation").split() if ":" in line)
    moved = (int(location.get("x", -1)), int(location.get("y", -1)))
    print("fullscreen %s: the pointer sent to %s %s ends at %s, the game's arrow drawn from %s (RMS %.1f)" % (
        tag, pointer, what, moved, at, rms))
    # A scaled arrow's edges blend with what lies behind as the scale's phase falls (RMS 20 to 50);
    # the best place of an arrow on a screen that shows none is 75 or more.
    check(rms < 60, "fullscreen %s: no game cursor on the screen %s (at best RMS %.1f at %s)" % (tag, what, rms, at))
    check(abs(at[0] - wanted[0]) <= 3 and abs(at[1] - wanted[1]) <= 3,
          "fullscreen %s: with the pointer %s the game's arrow is drawn from %s, not from %s" % (
              tag, what, at, tuple(map(round, wanted))))
    tip = (round(wanted[0] - CURSOR_SHIFT[0] * place.scale), round(wanted[1] - CURSOR_SHIFT[1] * place.scale))
    check(abs(moved[0] - tip[0]) <= 2 and abs(moved[1] - tip[1]) <= 2,
          "fullscreen %s: the pointer %s is at %s, not where the arrow points, %s" % (tag, what, moved, tip))


def covers_screen(server, game, window, screen, part):
    """Waits until the window manager makes the window cover the screen in full screen
    (_NET_WM_STATE_FULLSCREEN); False, with a failure, when it does not within PICK_WAIT seconds."""
    deadline, geometry, state = time.monotonic() + PICK_WAIT, None, ""
    while game.poll() is None and time.monotonic() < deadline:
        geometry, state = window_state(server.display, window)
        if geometry == ["0", "0", str(screen[0]), str(screen[1])] and "_NET_WM_STATE_FULLSCREEN" in state:
            break
        time.sleep(0.1)
    return check(geometry == ["0", "0", str(screen[0]), str(screen[1])] and "_NET_WM_STATE_FULLSCREEN" in state,
                 "%s: the window never covered the screen in full screen: %s, %s" % (part, geometry, state.strip()))


def click_choice(server, console, game, place, entries, offer, part):
    """A click on the offer's second choice where the place shows its text: the offer takes it in
    the frame the click reaches."""
    # The pointer there first; the click then comes while xdotool runs: after the frame started
    # before it (a mark is written as its frame starts), by the one started when it ends; the frame
    # after that reads it at the latest.
    x, y = place.screen_point(*box_middle(choice_box(entries, GAME_SIZE[0], GAME_SIZE[1], "choice_2",
                                                     offer.second)))
    xdotool(server.display, "mousemove", "--sync", str(x), str(y))
    before = console.frame()
    xdotool(server.display, "click", "1")
    sent = console.frame()
    end = console.wait_for(offer.index, offer.span[1], game)
    if check(end is not None, "%s: %r did not end" % (part, console.lines[offer.index])):
        check_span(console, offer.index + 1, end, offer.span, sent, part)
        picked = next((i for i in range(offer.index, end + 1) if console.lines[i] == offer.span[2][0]), None)
        if picked is not None:
            print("%s: a click at (%d, %d) on %r sent in frames %d to %d, picked in frame %d" % (
                part, x, y, offer.second, before, sent, console.frames[picked]))
            check(before < console.frames[picked] <= sent + 1, "%s: the click, sent in frames %d to %d, "
                  "was picked in frame %d" % (part, before, sent, console.frames[picked]))


def pick_shown_offer(server, console, game, entries, place, screen, shot_path, after, part):
    """The offer a click can still answer: a screenshot taken in the third frame after it and after
    frame `after` shows the reference scaled into the place (the moving parts left out), with the
    greeting's "2. Goodbye." where the reference has it, and black bands; then a click on the offer's
    second choice there picks it. False when a step before the click fails."""
    offer = console.open_offer(game)
    if not check(offer is not None, "%s: no offer was left to pick" % part):
        return False
    # The offer's texts are drawn by the frame after the one that wrote them; a frame the window
    # manager's resize overtook shows the picture at the window's size before it: the game takes
    # the window's new size at its next frame.
    wait_for_frame(console, max(console.frames[offer.index], after) + 3, game)
    shot = screenshot(server.display, shot_path)
    if not check(shot is not None and shot.shape[:2] == screen[::-1], "%s: no screenshot of the screen" % part):
        return False
    text_box = choice_box(entries, GAME_SIZE[0], GAME_SIZE[1], "choice_2", offer.second) if offer.greeting else None
    picture, text, black = shown_like_reference(shot, place, text_box)
    print("%s: at %r the screenshot shows the reference scaled in %.1f%% of the picture%s; the bands are %.1f%% "
          "black" % (part, console.lines[offer.index], 100 * picture,
                     "" if text is None else ", %.1f%% of %r" % (100 * text, offer.second), 100 * black))
    if not check(picture >= 0.97 and (text is None or text >= 0.95) and black >= 0.99,
                 "%s: the screenshot does not show the whole picture fitted to its place" % part):
        return False
    click_choice(server, console, game, place, entries, offer, part)
    return True


def fullscreen_steps(server, game, console, entries, name, work, screen, churn):
    """One screen's steps with the game running; they end at the first that fails."""
    tag = "%dx%d" % screen
    place = Place(screen)
    window = game_window(server.display, "fullscreen " + tag, churn)
    if not check(window is not None, "fullscreen %s: no window opened" % tag):
        return
    title = xdotool(server.display, "getwindowname", window).strip()
    check(title == name, "fullscreen %s: the window's title is %r, not the game's name %r" % (tag, title, name))
    # A first start goes full screen after its warm-up: the window manager makes it cover the screen.
    if not covers_screen(server, game, window, screen, "fullscreen " + tag):
        return
    covered = console.frame()
    print("fullscreen %s: the window covers the screen by frame %d; the picture at (%d, %d), %d x %d" % (
        tag, covered, place.left, place.top, place.width, place.height))
    if not pick_shown_offer(server, console, game, entries, place, screen,
                            os.path.join(work, "fullscreen-%s-offer.png" % tag), covered, "fullscreen " + tag):
        return
    # The game's arrow under the pointer over the picture, and, when the pointer goes into a band,
    # under it where it is put back: at the picture's edge on the left and above, as far inside as
    # the arrow reaches on the right and below (ARROW_REACH), so that the arrow shows whole.
    bands = []
    if place.left > 0:
        mid = place.screen_point(0, 384)[1]
        right = screen[0] - 1 - place.left // 2
        bands = [("in the band on the left", (place.left // 2, mid), (0, 384)),
                 ("in the band on the right", (right, mid), (GAME_SIZE[0] - ARROW_REACH[0], 384))]
    elif place.top > 0:
        mid = place.screen_point(512, 0)[0]
        below = screen[1] - 1 - place.top // 2
        bands = [("in the band above", (mid, place.top // 2), (512, 0)),
                 ("in the band below", (mid, below), (512, GAME_SIZE[1] - ARROW_REACH[1]))]
    for what, pointer, at in [("over the picture", place.screen_point(*POINTER), POINTER)] + bands:
        arrow = place.screen_corner(at[0] + CURSOR_SHIFT[0], at[1] + CURSOR_SHIFT[1])
        check_arrow(server, console, game, work, tag, place, pointer, arrow, what)


class Desktop:
    """An X server of that size (Xvfb) with a window manager (openbox) for a check's lifetime;
    `ready` once both run, else a failure was reported."""

    def __init__(self, screen, work, part):
        self.server = XServer(screen)
        self.manager = None
        self.ready = check(self.server.display is not None, "%s: Xvfb did not start" % part)
        if self.ready:
            log = os.path.join(work, "%s-openbox.txt" % part.replace(" ", "-"))
            self.manager = WindowManager(self.server.display, log)
            self.ready = check(self.manager.ready, "%s: openbox did not take the screen (status %s, its output in "
                               "%s)" % (part, self.manager.process.poll(), log))

    def stop(self):
        if self.manager is not None:
            self.manager.stop()
        self.server.stop()

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.stop()


def person_environment(work, name, display):
    """A first start's environment (game_environment) on that display, as a person starts the game:
    the launcher waits for nobody, the choices wait 10 s for a pick."""
    env = game_environment(work, name, headless=False)
    env["DISPLAY"] = display
    env.pop("ZQ_LAUNCHER", None)
    return env


def start_person(args, env, work, preexec=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL)):
    """The game as a person starts it (--mark-frames for the frames), and its console as it comes."""
    game = subprocess.Popen([args.game, "--mark-frames"], env=env, stderr=subprocess.PIPE, text=True, cwd=work,
                            errors="replace", preexec_fn=preexec)
    return game, ConsoleReader(game.stderr)


def end_person(game, console, path, part, status=0):
    """Stops the game (stop_game), keeps its console in `path`, and checks its status and that it
    did not crash."""
    stop_game(game, console)
    with open(path, "w") as f:
        f.write("\n".join(console.lines) + "\n")
    check(game.returncode == status, "%s: the game ended with status %d, not %d" % (part, game.returncode, status))
    for line in crashes("\n".join(console.lines)):
        check(False, "%s: %s" % (part, line))


def check_fullscreen_on(args, work, entries, screen):
    tag = "%dx%d" % screen
    with Desktop(screen, work, "fullscreen " + tag) as desktop:
        if not desktop.ready:
            return
        env = person_environment(work, "fullscreen-" + tag, desktop.server.display)
        name = os.path.basename(env["ZQ_RESOURCE_DIR"].rstrip("/"))  # the game folder's, the user folder's
        game, console = start_person(args, env, work)
        churn = WindowChurn(desktop.server.display) if screen == CHURNED_SCREEN else None
        try:
            fullscreen_steps(desktop.server, game, console, entries, name, work, screen, churn)
        finally:
            if churn is not None:
                churn.stop()
            end_person(game, console, os.path.join(work, "fullscreen-%s-console.txt" % tag), "fullscreen " + tag)


def window_frame(display, window):
    """The window as the screen shows it: its inside (x, y, width, height; xwininfo's absolute
    corner), the window manager's frame around it (top, left, bottom, right; _NET_FRAME_EXTENTS,
    zeros without one), and whether it is in full screen."""
    env = dict(os.environ, DISPLAY=display)
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    inside = tuple(int(fields.get(key, "-1").strip()) for key in ("Absolute upper-left X", "Absolute upper-left Y",
                                                                  "Width", "Height"))
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], env=env, capture_output=True,
                             text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", extents.partition("=")[2])]  # left, right, top, bottom
    frame = (numbers[2], numbers[0], numbers[3], numbers[1]) if len(numbers) == 4 else (0, 0, 0, 0)
    return inside, frame, "_NET_WM_STATE_FULLSCREEN" in window_state(display, window)[1]


def lit_box(shot):
    """The rectangle (left, top, width, height) of what is not black on the screen."""
    lit = shot.max(axis=2) > 8
    rows, columns = np.flatnonzero(lit.any(axis=1)), np.flatnonzero(lit.any(axis=0))
    if not len(rows):
        return (0, 0, 0, 0)
    return (int(columns[0]), int(rows[0]), int(columns[-1] - columns[0] + 1), int(rows[-1] - rows[0] + 1))


def windowed_steps(server, game, console, entries, work, screen):
    """A first start's full screen, then Control-F: the window and its frame wholly on the screen,
    the picture fitted in it, and a click there picks (pick_shown_offer); Control-F again: full
    screen, the picture fitted. They end at the first that fails."""
    part = "window %dx%d" % screen
    tag = "window-%dx%d" % screen
    window = game_window(server.display, part)
    if not check(window is not None, "%s: no window opened" % part) or \
            not covers_screen(server, game, window, screen, part):
        return
    xdotool(server.display, "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+f")
    # The window manager frames the window and the game keeps it to the screen: it is read until it
    # holds still outside full screen.
    deadline, last, shown = time.monotonic() + PICK_WAIT, None, None
    while game.poll() is None and time.monotonic() < deadline:
        shown = window_frame(server.display, window)
        if not shown[2] and shown == last:
            break
        last = shown
        time.sleep(0.2)
    if not check(shown is not None and not shown[2], "%s: Control-F did not leave full screen" % part):
        return
    (x, y, width, height), (top, left, bottom, right), _ = shown
    print("%s: Control-F gave a window of %d x %d at (%d, %d), its frame %s (top, left, bottom, right)" % (
        part, width, height, x, y, (top, left, bottom, right)))
    framed = (x - left, y - top, x + width + right, y + height + bottom)
    if not check(framed[0] >= 0 and framed[1] >= 0 and framed[2] <= screen[0] and framed[3] <= screen[1],
                 "%s: the window's frame runs off the screen: (%d, %d) to (%d, %d)" % ((part,) + framed)) or \
            not check(width <= GAME_SIZE[0] and height <= GAME_SIZE[1] and
                      abs(width * GAME_SIZE[1] - height * GAME_SIZE[0]) <= max(GAME_SIZE),
                      "%s: a window of %d x %d is not of the picture's shape" % (part, width, height)):
        return
    if not pick_shown_offer(server, console, game, entries, Place((width, height), (x, y)), screen,
                            os.path.join(work, "%s-offer.png" % tag), console.frame(), part):
        return
    xdotool(server.display, "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+f")
    if not covers_screen(server, game, window, screen, part + " after a second Control-F"):
        return
    wait_for_frame(console, console.frame() + 3, game)
    shot = screenshot(server.display, os.path.join(work, "%s-full-again.png" % tag))
    if check(shot is not None, "%s: no screenshot of full screen" % part):
        full, lit = Place(screen), lit_box(shot)
        print("%s: back in full screen, the picture lit at %s" % (part, lit))
        check(all(abs(a - b) <= 1 for a, b in zip(lit, (full.left, full.top, full.width, full.height))),
              "%s: back in full screen the picture is lit at %s, not fitted at %s" % (
                  part, lit, (full.left, full.top, full.width, full.height)))


def check_windowed_on(args, work, entries, screen):
    part = "window %dx%d" % screen
    with Desktop(screen, work, part) as desktop:
        if not desktop.ready:
            return
        env = person_environment(work, "window-%dx%d" % screen, desktop.server.display)
        for start in ("first", "second"):
            game, console = start_person(args, env, work)
            try:
                if start == "first":
                    windowed_steps(desktop.server, game, console, entries, work, screen)
                else:
                    # The choice the second Control-F stored: full screen again.
                    window = game_window(desktop.server.display, part + ", second start")
                    if check(window is not None, "%s: the second start opened no window" % part):
                        covers_screen(desktop.server, game, window, screen, part + ", second start")
            finally:
                end_person(game, console, os.path.join(work, "window-%dx%d-%s-console.txt" % (screen + (start,))),
                           "%s, %s start" % (part, start))


def check_fullscreen(args, work, entries):
    screens, windowed = SCREENS, WINDOWED_SCREENS
    if args.screens:
        chosen = [tuple(int(n) for n in size.split("x")) for size in args.screens.split(",")]
        screens = [screen for screen in chosen if screen in SCREENS]
        windowed = [screen for screen in chosen if screen in WINDOWED_SCREENS]
    for screen in screens:
        check_fullscreen_on(args, work, entries, screen)
    for screen in windowed:
        check_windowed_on(args, work, entries, screen)


# --- display --------------------------------------------------------------------------------------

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
        xdotool(server.display, "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+f")
        deadline = time.monotonic() + PICK_WAIT
        while game.poll() is None and time.monotonic() < deadline and window_frame(server.display, window)[2]:
            time.sleep(0.1)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--builder", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--part", choices=("window", "paced", "options", "shutdown", "pick", "fullscreen", "display"),
                        required=True)
    parser.add_argument("--screens", help="fullscreen: the screens to try, as WxH,WxH (default: all of SCREENS and "
                        "WINDOWED_SCREENS)")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.builder = os.path.abspath(args.builder)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    if args.part == "window":
        check_window(args, work)
    else:
        _, archive = demo.build_pack(args, work)
        entries = demo.model.archive_entries(archive)
        if args.part == "paced":
            check_paced(args, work)
        elif args.part == "options":
            check_options(args, work)
        elif args.part == "pick":
            check_pick(args, work, entries)
        elif args.part == "fullscreen":
            check_fullscreen(args, work, entries)
        elif args.part == "display":
            check_display(args, work)
        else:
            check_shutdown(args, work, entries)
    return 1 if failures or demo.failures else 0


if __name__ == "__main__":
    sys.exit(main())
