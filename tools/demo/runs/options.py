"""options: one start per row of OPTIONS: the program's own options as a person gives them (--help,
also before an option it would refuse, relative and unwritable output paths, tools/run_demo.sh's
--help, and start-up commands through it with quotes, a line end or a carriage return inside an
argument; readme_pictures.py given a folder that is not there, or shots that are not the game's
pictures), each with its exit status, the line it writes and the files it makes, taken from the
folder the program started in (console.txt a copy of the whole standard error, the engine heap's
figures included); links, a FIFO, a folder and another user's file planted at the names an older
build wrote the capture and the shots through (each left as it was, the files written all the
same); each start-up command under --frames (its frames, its effect in the transcript, status 0);
runs with a command stopped by an interrupt (inherited ignored, as a script's background job has
it) or SIGTERM, after the warm-up frames and in them; and one start of the game and one of
tools/run_demo.sh per row of REFUSED (arguments refused with 64, read in order: --help after a
refused option, or as an option's value, is no help), which must write the same line, the script
before it builds anything; and one start per row of STORE_STARTS, with the global data store's lock
held by this check all the while, the lock file at 0400, or a FIFO as the store: each runs its
frames and ends with status 0, writes the store's refusals, if any, and leaves the store's keys (or
the FIFO) as they were."""

import concurrent.futures
import fcntl
import io
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import threading
import time
import zlib

from PIL import Image

from runs.common import (FRAME, HERE, ROOT, RUN_DEMO, RUN_SECONDS, SHUTDOWN_CALLBACK, STOP_SECONDS, WARM_UP, check,
                         crashes, demo, game_environment)

README_PICTURES = os.path.join(HERE, "readme_pictures.py")


OPTIONS_GAME = object()  # the game program, in place of a row's first word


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
