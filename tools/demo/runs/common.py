"""What the sample's runs as a person starts them share (check_runs.py): the checks; X
servers of their own (Xvfb), window managers on them, and the search for the game's window
(find_window.py's: tried again, an X error (a window destroyed while xdotool looked) only "not
found yet", until the deadline; a line says how many searches it took), which pick's search and
fullscreen's on one screen make meet window churn (window_churn.py: windows made and destroyed in
bursts) until the window is found; the window's place, frame and state as the screen shows them;
the game started as a person starts it, its console read as it comes with the frame of each line,
and the offers of choices in it.

An offer waits OFFER_WAITS seconds for a person, and a slow run's warm-up (200 frames, which read
no clicks) can outlast that: the checks click an offer a click can still answer
(ConsoleReader.open_offer)."""

import os
import re
import select
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # tools/demo
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import check_demo as demo  # noqa: E402
from find_window import find_window  # noqa: E402

RUN_DEMO = os.path.join(ROOT, "tools", "run_demo.sh")
FIND_WINDOW = os.path.join(HERE, "find_window.py")
WINDOW_CHURN = os.path.join(HERE, "window_churn.py")
CRASH = demo.CRASH
FRAME_TIMES = re.compile(r"^Frame time over (\d+) frames", re.M)
MARK = re.compile(r"^-- frame (\d+)$")  # a line of --mark-frames
FRAME = re.compile(r"^-- frame (\d+)$", re.M)  # the same, in a whole transcript
STOP_SECONDS = 60  # a run given an interrupt or SIGTERM ends within this
RUN_SECONDS = 300  # any other run ends within this (a start-up command that never ended ran on)
WARM_UP = 200  # the shell's frames before the first frame tick
SHUTDOWN_CALLBACK = r"^Boot: the shutdown callback runs$"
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

# A failed check prints "FAIL: ..." and counts in the sample check's failures.
check = demo.check


def game_environment(work, name, headless=True):
    """The environment of a run: a home of its own (a new user folder: a first start) and the
    sample's english, headless unless asked."""
    env = demo.environment(work, name, headless)
    env["ZQ_RESOURCE_DIR"] = os.path.join(work, "demo") + "/"
    return env


def crashes(text):
    return [line for line in text.splitlines() if CRASH.search(line)][:3]


# --- X servers, window managers and the game's window ----------------------------------------------

class XServer:
    """An X server of its own (Xvfb) with one screen of that size, for the run's lifetime; its
    display in `display`. It does not reset when its last client leaves: a client connecting while
    it reset was turned away now and then (on a loaded machine, i3 after the first xprop that looked
    for it: "Cannot open display", about 1 start in 100)."""

    def __init__(self, size=(1280, 1024)):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % size,
                                         "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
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


# The window managers the checks run the game under: openbox, which publishes the frame it puts
# round a window (_NET_FRAME_EXTENTS), and i3, which frames a fixed-size window as a floating one
# (a title bar above it, borders round it) and publishes nothing of it. i3 takes a configuration of
# its own: the title's font of Debian's default one, without what needs a session (a bar, applets,
# a screen locker).
MANAGERS = {"openbox": ["openbox", "--sm-disable"], "i3": ["i3", "-c", "{config}"]}
I3_CONFIG = "# i3 config file (v4)\nfont pango:monospace 8\n"  # the first line: no migration from v3 tried


class WindowManager:
    """A window manager of MANAGERS on a display, for the run's lifetime, its output in `log` (i3's
    configuration beside it); `ready` once it manages the screen."""

    def __init__(self, display, log, name="openbox"):
        env = dict(os.environ, DISPLAY=display)
        config = os.path.splitext(log)[0] + ".config"
        if name == "i3":
            with open(config, "w") as f:
                f.write(I3_CONFIG)
        with open(log, "w") as output:
            self.process = subprocess.Popen([word.format(config=config) for word in MANAGERS[name]], env=env,
                                            stdout=output, stderr=subprocess.STDOUT)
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


class Desktop:
    """An X server of that size (Xvfb) with a window manager (openbox, or another of MANAGERS) for a
    check's lifetime; `ready` once both run, else a failure was reported."""

    def __init__(self, screen, work, part, manager="openbox"):
        self.server = XServer(screen)
        self.manager = None
        self.ready = check(self.server.display is not None, "%s: Xvfb did not start" % part)
        if self.ready:
            log = os.path.join(work, "%s-%s.txt" % (part.replace(" ", "-"), manager))
            self.manager = WindowManager(self.server.display, log, manager)
            self.ready = check(self.manager.ready, "%s: %s did not take the screen (status %s, its output in %s)" % (
                part, manager, self.manager.process.poll(), log))

    def stop(self):
        if self.manager is not None:
            self.manager.stop()
        self.server.stop()

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.stop()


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


def xdotool(display, *words):
    """What xdotool writes; empty when it fails or takes longer than PICK_WAIT seconds."""
    try:
        return subprocess.run(["xdotool"] + list(words), env=dict(os.environ, DISPLAY=display), capture_output=True,
                              text=True, timeout=PICK_WAIT).stdout
    except subprocess.TimeoutExpired:
        return ""


def window_state(display, window):
    """The window's geometry (X, Y, WIDTH, HEIGHT as xdotool gives them) and its _NET_WM_STATE."""
    geometry = dict(line.split("=", 1) for line in xdotool(display, "getwindowgeometry", "--shell", window).split()
                    if "=" in line)
    state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True).stdout
    return [geometry.get(k) for k in ("X", "Y", "WIDTH", "HEIGHT")], state


def x_geometry(display, window):
    """A window's inside on the screen (x, y, width, height), its border's width, and its parent's
    id, None for the root window (xwininfo)."""
    info = subprocess.run(["xwininfo", "-id", str(window), "-tree", "-stats"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line and "id:" not in line)
    inside = tuple(int(fields.get(key, "-1").strip()) for key in ("Absolute upper-left X", "Absolute upper-left Y",
                                                                  "Width", "Height"))
    parent = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", info)
    parent = parent.group(1) if parent and not parent.group(2) else None
    return inside, int(fields.get("Border width", "0").strip()), parent


def window_frame(display, window):
    """The window as the screen shows it: its inside (x, y, width, height), the window manager's
    frame around it (top, left, bottom, right: from its inside to the outer edges of its top-level
    ancestor, the window just below the root, which a manager makes its frame; zeros where there is
    none), and whether it is in full screen."""
    inside, _, parent = x_geometry(display, window)
    outer = inside
    for _ in range(16):
        if parent is None:
            break
        (x, y, width, height), border, parent = x_geometry(display, parent)
        outer = (x - border, y - border, width + 2 * border, height + 2 * border)
    frame = (inside[1] - outer[1], inside[0] - outer[0], outer[1] + outer[3] - inside[1] - inside[3],
             outer[0] + outer[2] - inside[0] - inside[2])
    return inside, frame, "_NET_WM_STATE_FULLSCREEN" in window_state(display, window)[1]


def leave_full_screen(server, game, window):
    """Control-F to the game's window in full screen; waits until it is out of full screen, within
    PICK_WAIT seconds. True once it is."""
    xdotool(server.display, "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+f")
    deadline = time.monotonic() + PICK_WAIT
    while game.poll() is None and time.monotonic() < deadline and window_frame(server.display, window)[2]:
        time.sleep(0.1)
    return not window_frame(server.display, window)[2]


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


# --- the game as a person starts it, and its console --------------------------------------------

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


def wait_for_frame(console, frame, game):
    """Until the game has started that frame; False once it has ended or PICK_WAIT seconds passed."""
    deadline = time.monotonic() + PICK_WAIT
    while console.frame() < frame and game.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
    return console.frame() >= frame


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


def end_person(game, console, path, part, status=0):
    """Stops the game (stop_game), keeps its console in `path`, and checks its status and that it
    did not crash."""
    stop_game(game, console)
    with open(path, "w") as f:
        f.write("\n".join(console.lines) + "\n")
    check(game.returncode == status, "%s: the game ended with status %d, not %d" % (part, game.returncode, status))
    for line in crashes("\n".join(console.lines)):
        check(False, "%s: %s" % (part, line))


# --- the offers' choices -------------------------------------------------------------------------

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
