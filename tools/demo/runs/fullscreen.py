"""fullscreen: a first start under a window manager (openbox) on an X server of its own (Xvfb), once
per screen of SCREENS (smaller than the game's 1024 x 768, the game's own, larger; only the game's
own has its mode): the window is titled with the game's name and covers the screen in full screen
(_NET_WM_STATE_FULLSCREEN) after the warm-up; a screenshot shows the whole picture, the reference
frame of the offer scaled by the largest factor that keeps its shape, centred between black bands;
xdotool clicks the offer's second choice ("2. Goodbye.") where the screenshot shows it, and the
offer takes it in the frame the click reaches; then the game's arrow is found in a screenshot under
the pointer, and, with the pointer sent into each band, where the pointer is put back (at the
picture's edge on the left and above, as far inside as the arrow reaches on the right and below);
the game quits on an interrupt with status 0; on CHURNED_SCREEN the search for the window meets
window churn, as pick's does. Then once per screen of WINDOWED_SCREENS (lower than the game's
window with its frame) and window manager of WINDOW_MANAGERS: after full screen, Control-F gives a
window whose frame (its top-level ancestor) lies wholly on the screen, of the picture's shape, with
the reference scaled into it; a click on the offer's second choice there picks it. Under openbox,
Control-F again covers the screen in full screen with the picture fitted, and a second start on the
same user folder is full screen again; under i3, which publishes no frame, the game quits in the
window, and the second start's window and frame lie wholly on the screen WINDOWED_AFTER seconds
after it shows, and a click there picks. Its rows click the first offer a click can still answer of
the greeting's two and the graph's."""

import os
import subprocess
import time

import numpy as np
from PIL import Image
import scipy.signal

from runs.common import (WARM_UP, Desktop, PICK_WAIT, ROOT, WindowChurn, box_middle, check, check_span,
                         choice_box, covers_screen, demo, end_person, game_window, person_environment, start_person,
                         wait_for_frame, window_frame, xdotool)


# The screens full screen is tried on, each an X server of that one size: smaller than the game's
# 1024 x 768 in one direction or both (1280 x 720 is what a program sees on a 1920 x 1080 laptop
# panel at 150 % scaling), the game's own, and larger ones. Only the game's own has its mode.
SCREENS = ((800, 600), (1024, 600), (1280, 720), (1024, 768), (1280, 1024), (1920, 1080))
# The screens a window is tried on (Control-F once full screen): one lower than the game's 1024 x 768
# window, and the game's own size, which the window's frame overruns; under each manager of
# WINDOW_MANAGERS: openbox, which publishes its frame, and i3, which does not (common.MANAGERS).
WINDOWED_SCREENS = ((1280, 720), (1024, 768))
WINDOW_MANAGERS = ("openbox", "i3")
WINDOWED_AFTER = (3, 5)  # seconds after a windowed start's window shows that its frame is looked at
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


def lit_box(shot):
    """The rectangle (left, top, width, height) of what is not black on the screen."""
    lit = shot.max(axis=2) > 8
    rows, columns = np.flatnonzero(lit.any(axis=1)), np.flatnonzero(lit.any(axis=0))
    if not len(rows):
        return (0, 0, 0, 0)
    return (int(columns[0]), int(rows[0]), int(columns[-1] - columns[0] + 1), int(rows[-1] - rows[0] + 1))


def window_on_screen(shown, screen, part, what):
    """The window as window_frame gives it, outside full screen: its frame lies wholly on the screen
    and it has the picture's shape. False, with a failure, when not."""
    if not check(shown is not None and not shown[2], "%s: %s: the window is in full screen" % (part, what)):
        return False
    (x, y, width, height), (top, left, bottom, right), _ = shown
    print("%s: %s: a window of %d x %d at (%d, %d), its frame %s (top, left, bottom, right)" % (
        part, what, width, height, x, y, (top, left, bottom, right)))
    framed = (x - left, y - top, x + width + right, y + height + bottom)
    return check(framed[0] >= 0 and framed[1] >= 0 and framed[2] <= screen[0] and framed[3] <= screen[1],
                 "%s: %s: the window's frame runs off the screen: (%d, %d) to (%d, %d)" % ((part, what) + framed)) \
        and check(width <= GAME_SIZE[0] and height <= GAME_SIZE[1] and
                  abs(width * GAME_SIZE[1] - height * GAME_SIZE[0]) <= max(GAME_SIZE),
                  "%s: %s: a window of %d x %d is not of the picture's shape" % (part, what, width, height))


def windowed_steps(server, game, console, entries, work, screen, manager):
    """A first start's full screen, then Control-F: the window and its frame wholly on the screen,
    the picture fitted in it, and a click there picks (pick_shown_offer); under openbox, Control-F
    again: full screen, the picture fitted. They end at the first that fails."""
    part = window_part(screen, manager)
    tag = part.replace(" ", "-")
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
    if not check(shown is not None and not shown[2], "%s: Control-F did not leave full screen" % part) or \
            not window_on_screen(shown, screen, part, "Control-F gave"):
        return
    (x, y, width, height), _, _ = shown
    if not pick_shown_offer(server, console, game, entries, Place((width, height), (x, y)), screen,
                            os.path.join(work, "%s-offer.png" % tag), console.frame(), part) or manager != "openbox":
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


def windowed_start(server, game, console, entries, work, screen, part):
    """A start whose stored choice is a window: WINDOWED_AFTER seconds after the window shows, it and
    its frame lie wholly on the screen; then the picture is fitted in it and a click there picks."""
    window = game_window(server.display, part)
    if not check(window is not None, "%s: no window opened" % part):
        return
    shown_at, shown = time.monotonic(), None
    for after in WINDOWED_AFTER:
        time.sleep(max(0.0, shown_at + after - time.monotonic()))
        shown = window_frame(server.display, window)
        if not window_on_screen(shown, screen, part, "%d s after it showed" % after):
            return
    (x, y, width, height), _, _ = shown
    # The pointer is still where the first start's click left it, on the choice: away with it, or the
    # click's move would be none, which xdotool's --sync waits for in vain.
    xdotool(server.display, "mousemove", "0", "0")
    # The warm-up frames read no clicks, and on a slow run the greeting's offer comes before they end:
    # the click comes after them.
    wait_for_frame(console, WARM_UP + 1, game)
    pick_shown_offer(server, console, game, entries, Place((width, height), (x, y)), screen,
                     os.path.join(work, "%s-offer.png" % part.replace(" ", "-")), console.frame(), part)


def window_part(screen, manager):
    return "window %dx%d" % screen + ("" if manager == "openbox" else " under " + manager)


def check_windowed_on(args, work, entries, screen, manager):
    """Under openbox the second start is in full screen, as the second Control-F chose; under the
    others the first start quits in the window, and the second start is in a window (windowed_start)."""
    part = window_part(screen, manager)
    tag = part.replace(" ", "-")
    with Desktop(screen, work, part, manager) as desktop:
        if not desktop.ready:
            return
        env = person_environment(work, tag, desktop.server.display)
        for start in ("first", "second"):
            game, console = start_person(args, env, work)
            try:
                if start == "first":
                    windowed_steps(desktop.server, game, console, entries, work, screen, manager)
                elif manager == "openbox":
                    # The choice the second Control-F stored: full screen again.
                    window = game_window(desktop.server.display, part + ", second start")
                    if check(window is not None, "%s: the second start opened no window" % part):
                        covers_screen(desktop.server, game, window, screen, part + ", second start")
                else:
                    windowed_start(desktop.server, game, console, entries, work, screen, part + ", second start")
            finally:
                end_person(game, console, os.path.join(work, "%s-%s-console.txt" % (tag, start)),
                           "%s, %s start" % (part, start))


def check_fullscreen(args, work, entries):
    screens, windowed = SCREENS, WINDOWED_SCREENS
    if args.screens:
        chosen = [tuple(int(n) for n in size.split("x")) for size in args.screens.split(",")]
        screens = [screen for screen in chosen if screen in SCREENS]
        windowed = [screen for screen in chosen if screen in WINDOWED_SCREENS]
    for screen in screens:
        check_fullscreen_on(args, work, entries, screen)
    for manager in WINDOW_MANAGERS:
        for screen in windowed:
            check_windowed_on(args, work, entries, screen, manager)
