#!/usr/bin/python3
"""The sample game's end-to-end check (a ctest entry): builds the pack, runs the game unattended
and checks what it wrote.

  plan        demo/frame-plan.txt says at which frames things happen: the shots, the frame the
              chime starts at, the frame an animation starts turning an agent, the frame an agent
              is sent walking (the boot script's PathAgentToAndWait names the same goal) and the
              frame it arrives (tools/fixtures/walk_model.py's); a click on any text the plan writes
              into a selectable text agent (the choices) finds that agent alone: the camera model's
              view ray through it enters that agent's selection box and no other's
  pack        the archive lists exactly the staging folder's files; the meshes the builder wrote
              through the engine equal, byte for byte, what tools/fixtures/make_mesh_fixtures.py makes
              from the same OBJ files (scrambled as the engine writes every stream), the skeletons
              what tools/fixtures/make_skl_fixtures.py writes for the same bone, the walk
              boxes what tools/fixtures/make_wbox_fixtures.py writes for the quads of demo.txt,
              the hero's style guide and the override map what
              tools/fixtures/make_acting_fixtures.py writes, both language databases what
              tools/fixtures/make_language_fixtures.py writes, the dialog graph (with the lines it
              carries), the project's dialog settings and the lookup map what
              tools/fixtures/make_dlog_fixtures.py writes from demo/src/graphs.txt, the classic
              dialogs and the actor map what tools/fixtures/make_dlg_fixtures.py writes from
              demo/src/dialogs.txt, the rule set what tools/fixtures/make_rules_fixtures.py
              writes from demo.txt's rules,
              and the classic lines' voices and lip syncs and the graph lines' voices are there
  runs        as many frames as the plan's last row, with its shots: headless (SDL2's
              offscreen driver) and under xvfb-run; each ends with status 0, its transcript holds
              the lines of demo/expected-console.txt in order and none of the forbidden ones, and
              the boot script's shutdown callback writes the last of them, after which only the
              game's frame-time line follows; its standard error begins with the engine heap's
              four figures ("MacHeap - Physical memory is ...MB." and the others); a
              second headless run up to the last shot but one gives the same shots (the rest of
              what it would check repeats the first run); the runs mark each frame's start in
              their transcripts (--mark-frames), and each console line of the plan falls in its
              frame; the second run prints the engine's notes (--console-level 1), and each "note"
              row of the plan falls in its frame; the save the plan's "save" row names is read back
              from each run's user folder (tools/fixtures/make_save_fixtures.py's reader): the
              hero's record where the walk model has it, the game-logic set kept, a picture of the
              screen's size
  sound       both headless runs write the loopback device's output (--sound): it holds the pack's
              chime (sox's, played by the boot script before its "Boot: the chime plays" line)
              from the plan's frame on, found by normalised correlation with the source, and the
              second run's capture equals the first's over its length; the first run's holds the
              hero's voices (speexdec's decoding of each) from the frame in which its transcript
              writes the line the plan puts before each; both hold the ambience (sox's
              hum of demo/src/ambience.txt) from its row's frame, shaped by the fades of its
              "fade" rows (ambience_envelope), found by normalised correlation with that model
  probes      the background colour everywhere outside the meshes' projected boxes
              (tools/demo/demo_model.py); once demo/reference/ exists (committed after the mesh and
              text drawing landed), outside the texts' glyph quads too, the cube's and the
              ground's faces at texture times the lighting model, the glyphs of the caption and of
              the sign (its text the classic dialogs' "sign") where the font model puts them (on every shot: the text colour on inked texels, what lies
              behind on clear texels and in the gaps beside the quads), the hero's lines on their
              caption as far as each line's playback (its chore's or its timed text's) has revealed
              it where the plan's caption rows have it filled, and the choices a script writes,
              whole (the background where they show nothing), the graph sign's line whole from its
              "sign" row on, and every shot against
              its reference by tools/demo/compare_images.py; the meshes placed and lit as the
              turns of the plan pose them at each shot (the packed track decoded by
              tools/fixtures/anm_tracks.py's model at the turn's time), as the plan's chores
              pose them and recolour the lights (demo_model.py's chore model), and a walking
              agent's mesh where the walk model puts its node; the walker's colour (the picture's
              only purple) on every pixel well inside its mesh and none just beside it
  bad input   one start per row of BAD_INPUT (a missing or empty pack folder, damaged archives,
              damaged files in the pack, bad scripts, a damaged or read-only user folder): each
              ends with its row's console line and exit status, with no sanitizer report and no
              file of the user folder lost; rows waiting for a mend are expected to fail

Usage: check_demo.py --game ZQGAME --builder BUILD_DEMO --work DIR [--frames N] [--no-xvfb]
                     [--part all|sample|bad-input]
"""

import argparse
import concurrent.futures
import functools
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "fixtures"))
sys.path.insert(0, HERE)
import compare_images  # noqa: E402
import readme_pictures  # noqa: E402
import demo_model as model  # noqa: E402
import make_language_fixtures as langgen  # noqa: E402
import make_dlog_fixtures as dloggen  # noqa: E402
import make_mesh_fixtures as meshgen  # noqa: E402
import make_skl_fixtures as sklgen  # noqa: E402
import make_stream_fixtures as ms  # noqa: E402
import make_wbox_fixtures as wboxgen  # noqa: E402
import make_acting_fixtures as actgen  # noqa: E402
import make_chore_fixtures as choregen  # noqa: E402
import make_dlg_fixtures as dlggen  # noqa: E402
import make_imap_fixtures as imapgen  # noqa: E402
import make_rules_fixtures as rulesgen  # noqa: E402
import make_save_fixtures as savegen  # noqa: E402
import anm_tracks  # noqa: E402
import build_demo  # noqa: E402

PLAN = model.read_frame_plan()
SHOTS = tuple(frame for frame, event, _, _, _ in PLAN if event == "shot")
RUN_FRAMES = PLAN[-1][0]  # the runs' length: the plan's last row (a shot or a line after it)
# The boot script's shutdown callback writes this as the engine stops: the scripts' last line.
SHUTDOWN_LINE = "Boot: the shutdown callback runs"
# The engine heap's figures, written to the standard error stream before anything else, in MiB.
HEAP_LINE = re.compile(r"^MacHeap - (Physical memory|User memory|Process free|Heap size) is \d+\.\d{6}MB\.$")
HEAP_FIGURES = ["Physical memory", "User memory", "Process free", "Heap size"]
WALKS = model.Walks(model.read_description()[0], PLAN)
# The sound capture of a run, in its output folder; the engine's fixed frame step.
SOUND_FILE = "sound.wav"
FRAME_SECONDS = model.FRAME_SECONDS
KNOT = 2  # a key joined straight to the next (the builder's control curves)
# A first start (a new user folder) asks for full screen at the engine's 1024 x 768; unattended
# runs keep a window of that size. The sample does not force a content aspect ratio, so the game
# area is the whole window (a letter-boxed one would leave bars cleared to the background colour).
WIDTH, HEIGHT = model.GAME_SIZE
VIEWPORT = (0, 0, WIDTH, HEIGHT)  # x, y, width, height of the game area
FORBIDDEN = [
    re.compile(p) for p in (
        r"[Ff]ailed to load", r"[Uu]nable to (load|open)", r"is damaged", r"ScriptError", r"[Ee]rror in script",
        r"failed to compile", r"attempt to call", r"ERROR: AddressSanitizer", r"runtime error:",
        r"LeakSanitizer", r"GameShell: no", r"No shot of frame", r"Unable to write the shot",
        r"walk boxes not read", r"Walkboxes have bad triangle", r"Failed to find path",
        r"[Uu]nable to find language database", r"actor agent map not specified",
        r"\bSave: ", r"\bLoad: ")
]

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text)
    return condition


def check_plan():
    """The rows check_demo.py acts on are well formed: shots named by their files, one start
    frame for the chime, turns of an agent of the scene by an animation of the pack."""
    blocks, _ = model.read_description()
    agents = {b["name"] for b in blocks if b["kind"] == "agent"}
    check(len(SHOTS) > 0 and list(SHOTS) == sorted(set(SHOTS)), "the frame plan's shots %s" % (SHOTS,))
    frames = [frame for frame, _, _, _, _ in PLAN]
    check(frames == sorted(frames), "the frame plan's rows are not in frame order")
    for frame, event, subject, _, _ in PLAN:
        if event == "shot":
            check(subject == "frame_%04d.png" % frame, "frame plan: the shot of frame %d is %s" % (frame, subject))
        elif event == "turn":
            words = subject.split()
            check(len(words) == 2 and words[0] in agents, "frame plan: a turn is <agent> <animation>: %s" % subject)
        elif event == "copy":
            words = subject.split()
            check(len(words) == 5 and words[1] in agents and words[0] not in agents,
                  "frame plan: a copy is <new agent> <agent of the scene> <x> <y> <z>: %s" % subject)
    model.copy_rows(PLAN)  # raise on a malformed copy, spin or gone row
    for _, file, _ in model.scene_rows(PLAN):
        check(os.path.exists(os.path.join(model.SRC, os.path.splitext(file)[0] + ".txt")),
              "frame plan: no description of the added scene %s" % file)
    sounds = [subject for _, event, subject, _, _ in PLAN if event == "sound"]
    check(sounds.count("chime.wav") == 1, "the frame plan starts the chime once")
    voices = [voice for _, _, _, voice in langgen.read_classic_lines()[1] if voice]
    voices += sorted(langgen.read_demo_voices().values())
    check(all(sound == "chime.wav" or sound in voices or sound in AMBIENCE for sound in sounds),
          "the frame plan's sounds %s are the chime, voices of the classic and graph lines %s and the ambience %s" % (
              sounds, voices, sorted(AMBIENCE)))
    for sound in AMBIENCE:
        check(sounds.count(sound) <= 1 and (sound not in sounds or ambience_fades(sound)),
              "frame plan: the ambience %s starts once, with a fade in and a fade out" % sound)
    for frame, sound in voice_rows():
        check(voice_line(frame) is not None,
              "frame plan: no console line before the voice %s at frame %d" % (sound, frame))
    check_caption_plan(blocks)
    for frame, agent_name, change, values in model.texture_rows(PLAN):
        check(agent_name in agents and (change == "move" or os.path.exists(
            os.path.join(model.SRC, "textures", values[0].replace(".d3dtx", ".png")))),
              "frame plan: the texture row of frame %d names %s and %s" % (frame, agent_name, values))
    check_recolour_plan(blocks)
    for chore in model.read_chores():
        check(model.chore_start(chore, PLAN) is not None, "the frame plan does not start %s" % chore["file"])
    check_walk_plan(agents)
    check_mood_plan(agents)
    check_walker_colour()


BOOT_SCRIPT = os.path.join(model.SRC, "scripts", "_boot.lua")
PATH_CALL = re.compile(r'PathAgentToAndWait\(\s*"([^"]+)"\s*,\s*\{\s*x\s*=\s*([-0-9.]+)\s*,\s*y\s*=\s*([-0-9.]+)\s*,'
                       r'\s*z\s*=\s*([-0-9.]+)\s*\}\s*\)')


def check_walk_plan(agents):
    """Each walk of the plan is one the boot script asks for (the same agent and goal, in order),
    and each arrival row stands at the frame the walk model gives."""
    with open(BOOT_SCRIPT) as f:
        called = [(m.group(1), tuple(float(m.group(i)) for i in range(2, 5))) for m in PATH_CALL.finditer(f.read())]
    planned = [(name, goal) for _, name, goal in model.walk_rows(PLAN)]
    check(planned == called, "the plan's walks %s are not the boot script's %s" % (planned, called))
    check(all(name in agents for name, _ in planned), "frame plan: a walk of an agent the scene lacks")
    arrivals = [(subject, frame) for frame, event, subject, _, _ in PLAN if event == "arrive"]
    check(arrivals == WALKS.arrivals(),
          "frame plan: the arrivals %s, the walk model says %s" % (arrivals, WALKS.arrivals()))


def voice_rows():
    """The plan's voices: [(frame, voice file)]."""
    return [(frame, subject) for frame, event, subject, _, _ in PLAN
            if event == "sound" and subject != "chime.wav" and subject not in AMBIENCE]


def ambience_fades(sound):
    """(start frame, fade-in seconds, fade-out frame, fade-out seconds) of an ambience of the plan:
    its sound row and its two "fade" rows ("<file> in <seconds>", "<file> out <seconds>"); None
    when a row is missing."""
    start = next((frame for frame, event, subject, _, _ in PLAN if event == "sound" and subject == sound), None)
    fades = {}
    for frame, event, subject, _, _ in PLAN:
        words = subject.split()
        if event == "fade" and len(words) == 3 and words[0] == sound:
            fades[words[1]] = (frame, float(words[2]))
    if start is None or "in" not in fades or "out" not in fades or fades["in"][0] != start:
        return None
    return start, fades["in"][1], fades["out"][0], fades["out"][1]


def ambience_envelope(sound, rate):
    """The gain of the ambience over its samples from its start frame (numpy): a linear rise from 0
    over the fade-in, 1 until the fade-out's frame, a linear fall to 0 over the fade-out, then
    nothing."""
    start, rise, out, fall = ambience_fades(sound)
    t = np.arange(int(((out - start) * FRAME_SECONDS + fall) * rate)) / rate
    falling = (out - start) * FRAME_SECONDS
    return np.clip(np.minimum(t / rise, 1.0 - (t - falling) / fall), 0.0, 1.0)


def voice_line(frame):
    """The console line the script writes just before it plays the voice the plan starts at a frame:
    the last line row of that frame before the sound's row."""
    rows = [row for row in PLAN if row[0] == frame]
    at = next(i for i, (_, event, subject, _, _) in enumerate(rows) if event == "sound" and subject != "chime.wav")
    return next((subject for _, event, subject, _, _ in reversed(rows[:at]) if event == "line"), None)


def check_caption_plan(blocks):
    """Each caption row names a text agent of the scene and, when it fills it, a classic or graph line
    that a chore of the description plays and that the plan has started by then, or that a timed
    text of the plan has started showing by then; a text the script writes itself is one that a
    console line of that frame says (or lists, "<what>: <text> / <text>"); each sign row a text
    agent and a Text node of the sample's graph."""
    texts = {b["name"] for b in blocks if b["kind"] == "agent" and model.key(blocks, b, "Text Font")}
    for frame, agent_name, graph_file, node_name in model.sign_rows(PLAN):
        check(agent_name in texts and model.graph_node_text(graph_file, node_name) is not None,
              "frame plan: the sign of frame %d needs a text agent and a Text node of %s: %s %s" % (
                  frame, graph_file, agent_name, node_name))
    lines = set(line_texts())
    chores = {chore["file"]: chore for chore in model.read_chores()}
    timed = set(model.timed_rows(PLAN))
    check(all(resource in lines for _, resource in timed), "frame plan: a timed text of no classic line: %s" % timed)
    for frame, agent_name, resource, clock, written in model.caption_rows(PLAN):
        check(agent_name in texts, "frame plan: a caption on %s, which is no text agent" % agent_name)
        if written is not None:
            # A line that lists what it shows: "<what>: <text> / <text>".
            said = [subject.rsplit(": ", 1)[-1].split(" / ") for row, event, subject, _, _ in PLAN
                    if row == frame and event == "line"]
            check(any(written in texts for texts in said),
                  "frame plan: the text %r that %s shows at frame %d is on no console line of that frame" % (
                      written, agent_name, frame))
            continue
        if resource is None:
            continue
        if clock == "timed":
            check(any(line == resource and start <= frame for start, line in timed),
                  "frame plan: the caption of %s at frame %d needs a timed text of that line started by then" % (
                      resource, frame))
            continue
        chore = chores.get(clock)
        start = model.chore_start(chore, PLAN) if chore else None
        check(resource in lines and chore is not None and any(r["file"] == resource for r in chore["resources"])
              and start is not None and start <= frame,
              "frame plan: the caption of %s at frame %d needs a classic line that %s plays, started by then" % (
                  resource, frame, clock))


COLOUR_CALL = re.compile(r'TextSetColor\(\s*"([^"]+)"\s*,\s*\{\s*r\s*=\s*([-0-9.]+)\s*,\s*g\s*=\s*([-0-9.]+)\s*,'
                         r'\s*b\s*=\s*([-0-9.]+)\s*,\s*a\s*=\s*([-0-9.]+)\s*\}\s*\)')
# The line the boot script writes after recolouring the caption: its text object's count of lines
# and its width in font units (TextGetNumLines, TextGetWidth), to three places.
MEASURE_LINE = re.compile(r"Demo: the caption is (\d+) lines?, ([0-9.]+) wide$")


def check_recolour_plan(blocks):
    """Each recolour row names a text agent of the scene and is one the boot script asks for (the
    same agent and colour, in order)."""
    texts = {b["name"] for b in blocks if b["kind"] == "agent" and model.key(blocks, b, "Text Font")}
    with open(BOOT_SCRIPT) as f:
        called = [(m.group(1), tuple(float(m.group(i)) for i in range(2, 6))) for m in COLOUR_CALL.finditer(f.read())]
    planned = [(agent_name, tuple(float(v) for v in rgba)) for _, agent_name, rgba in model.recolour_rows(PLAN)]
    check(planned == called, "the plan's recolours %s are not the boot script's %s" % (planned, called))
    check(all(agent_name in texts for agent_name, _ in planned), "frame plan: a recolour of no text agent")


# The line the boot script writes with the cube's place on the screen (CameraGetScreenPosFromWorldPos
# of its origin, 0 to 1 from the top left), to three places.
SCREEN_LINE = re.compile(r"Demo: the (\S+) is at ([0-9.]+) ([0-9.]+) on the screen$")


def check_screen_line():
    """The plan's line of an agent's place on the screen agrees with the camera model: its origin
    projected by the scene's camera (demo_model.Camera), over the picture's size, within 1e-3 and
    the printed rounding."""
    blocks, _ = model.read_description()
    camera = model.Camera(blocks, "cam", VIEWPORT[2], VIEWPORT[3])
    found_any = False
    for _, event, subject, _, _ in PLAN:
        found = SCREEN_LINE.match(subject) if event == "line" else None
        if not found:
            continue
        found_any = True
        x, y = camera.project(model.agent(blocks, found.group(1))["position"])
        want = (x / camera.width, y / camera.height)
        got = (float(found.group(2)), float(found.group(3)))
        check(all(abs(g - w) <= 1e-3 + 5e-4 for g, w in zip(got, want)),
              "frame plan: \"%s\", the camera model gives %.4f %.4f" % (subject, want[0], want[1]))
    return found_any


def pick_ray(camera, x, y):
    """The view ray through a picture point, as the engine's picking casts it from the scene's
    camera: (eye, direction) in the world."""
    nx, ny = 2.0 * x / camera.width - 1.0, 1.0 - 2.0 * y / camera.height
    return camera.position, camera.rotation @ np.array([-nx * camera.tan_x, ny * camera.tan_y, 1.0])


def ray_enters_box(block, eye, direction, low, high):
    """Whether the ray enters an agent's selection box (low, high: corners in the agent's space)."""
    rotation = model.rotation_matrix(block["rotation"])
    origin = rotation.T @ (np.asarray(eye, float) - np.array(block["position"]))
    way = rotation.T @ direction
    near, far = 0.0, np.inf
    for axis in range(3):
        if abs(way[axis]) < 1e-12:
            if not low[axis] <= origin[axis] <= high[axis]:
                return False
            continue
        a, b = (low[axis] - origin[axis]) / way[axis], (high[axis] - origin[axis]) / way[axis]
        near, far = max(near, min(a, b)), min(far, max(a, b))
    return near <= far


def check_choice_boxes(entries):
    """A click on a text the plan writes into a selectable text agent finds that agent: the view ray
    through each corner (a pixel inside) and the middle of each of its glyph quads enters the agent's
    selection box ("Extents Min", "Extents Max") and no other selectable text agent's."""
    blocks, _ = model.read_description()
    camera = model.Camera(blocks, "cam", VIEWPORT[2], VIEWPORT[3])
    boxes = {}
    for block in blocks:
        if block["kind"] == "agent" and model.key(blocks, block, "Text Font") and \
                model.key(blocks, block, "Game Selectable") == ("bool", ["true"]):
            low, high = (model.key(blocks, block, name) for name in ("Extents Min", "Extents Max"))
            boxes[block["name"]] = (block, [float(v) for v in low[1]], [float(v) for v in high[1]])
    written = sorted({(agent_name, text) for _, agent_name, _, _, text in model.caption_rows(PLAN)
                      if text is not None and agent_name in boxes})
    check(len(boxes) >= 2 and {a for a, _ in written} == set(boxes),
          "the selectable texts %s and the texts the plan writes into them %s" % (sorted(boxes), written))
    for agent_name, text in written:
        font_name = model.key(blocks, model.text_agent(blocks, agent_name), "Text Font")[1][0]
        glyphs = model.caption_glyphs(blocks, model.read_font(entries[font_name.lower()]), camera, agent_name, text)
        missed = []
        for glyph in glyphs:
            x0, y0, x1, y1 = glyph["box"]
            for x, y in ((x0 + 1, y0 + 1), (x1 - 1, y0 + 1), (x0 + 1, y1 - 1), (x1 - 1, y1 - 1),
                         ((x0 + x1) / 2, (y0 + y1) / 2)):
                eye, direction = pick_ray(camera, x, y)
                hit = [name for name, (block, low, high) in sorted(boxes.items())
                       if ray_enters_box(block, eye, direction, low, high)]
                if hit != [agent_name]:
                    missed.append("(%.0f, %.0f) on '%s' finds %s" % (x, y, glyph["char"], hit or "none"))
        check(glyphs and not missed, "%d clicks on \"%s\" do not find %s alone, e.g. %s" % (
            len(missed), text, agent_name, "; ".join(missed[:3])))


def check_measure_line(entries):
    """The plan's line of the caption's measures agrees with the font model: one line, as wide as the
    advances of its glyphs in the packed font (demo_model.caption_width), within 1e-3 and the
    printed rounding."""
    blocks, _ = model.read_description()
    for _, event, subject, _, _ in PLAN:
        found = MEASURE_LINE.match(subject) if event == "line" else None
        if not found:
            continue
        font_name = model.key(blocks, model.text_agent(blocks, "caption"), "Text Font")[1][0]
        width = model.caption_width(blocks, model.read_font(entries[font_name.lower()]), "caption")
        check(found.group(1) == "1" and abs(float(found.group(2)) - width) <= 1e-3 + 5e-4,
              "frame plan: \"%s\", the font model gives 1 line, %.4f wide" % (subject, width))


STYLE_CALL = re.compile(r'PropertySet\(\s*\w+\s*,\s*"(Style Guide|Style Idle)"\s*,\s*"([^"]*)"\s*\)')


def read_moods(path=os.path.join(model.SRC, "demo.txt")):
    """{(style guide file, mood): (idle, talking idle)} of the description's "style" and "mood"
    lines."""
    moods, guide = {}, None
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["style"]:
                guide = words[1]
            elif words[:1] == ["mood"] and guide:
                moods[(guide, words[1])] = (words[2], words[3])
    return moods


def check_mood_plan(agents):
    """Each idle of the plan is the idle of the mood the boot script puts its agent in (its "Style
    Guide" and "Style Idle" values, a mood of demo.txt's guides), a colour animation of
    cube_turn.txt."""
    with open(BOOT_SCRIPT) as f:
        keys = dict(STYLE_CALL.findall(f.read()))
    colours = {file for file, _, _, _ in build_demo.read_colours()}
    for _, name, file in model.idle_rows(PLAN):
        mood = read_moods().get((keys.get("Style Guide", "") + ".style", keys.get("Style Idle")))
        check(name in agents and mood is not None and mood[0] == file,
              "frame plan: the idle %s of %s is not the idle of the mood the boot script sets (%s)" % (file, name, keys))
        check(file in colours, "frame plan: the idle %s is not a colour animation of cube_turn.txt" % file)


AMBIENCE = {file for file, _ in build_demo.read_ambience()}


def chime_frame():
    return next(frame for frame, event, subject, _, _ in PLAN if event == "sound" and subject == "chime.wav")


def track_rotation(entries, file, time):
    """The rotation a packed transform track of the pack gives at a time (anm_tracks.py's model),
    or None when the file holds no such track."""
    data = entries.get(file)
    if data is None or not file.endswith(".anm"):
        return None
    try:
        _, _, cls, body, _, _ = read_turn(data, quiet=True)
    except (ValueError, struct.error):
        return None
    if cls != ms.name_hash(anm_tracks.TRANSFORM):
        return None
    value, _ = anm_tracks.SampleTrack(anm_tracks.TRANSFORM, body).compute(np.float32(time))
    return tuple(float(c) for c in value[:4])


def per_frame(function):
    """Remembers what a function of a frame (and of the pack's entries, for the whole check) gives:
    every run's shots of a frame are checked against the same model. Callers get a copy of the
    dictionary it answers."""
    answers = {}

    @functools.wraps(function)
    def remembered(*args):
        key = tuple(id(a) if isinstance(a, dict) else a for a in args)
        if key not in answers:
            answers[key] = function(*args)
        return dict(answers[key])
    return remembered


@per_frame
def shot_turns(entries, frame):
    """{agent: its bone's rotation (x, y, z, w)} at a frame: each turn of the plan started by then,
    its clock at (frame - start) frames of 1/60 s, wrapped by the animation's length (it loops);
    the rotation decoded from the pack's track by anm_tracks.py's model. While a chore plays, its
    layer poses the bones it animates (tools/demo/demo_model.py)."""
    turns = {}
    for start, event, subject, _, _ in PLAN:
        if event != "turn" or start > frame:
            continue
        agent_name, file = subject.split()
        _, length, _, body, _, _ = read_turn(entries[file])
        time = np.float32((frame - start) * FRAME_SECONDS) % np.float32(length)
        value, _ = anm_tracks.SampleTrack(anm_tracks.TRANSFORM, body).compute(time)
        turns[agent_name] = tuple(float(c) for c in value[:4])
    blocks, _ = model.read_description()
    for chore in model.read_chores():
        t = model.chore_time(chore, model.chore_start(chore, PLAN), frame)
        if t is not None:
            turns.update(model.chore_bone_rotations(blocks, chore, t,
                                                    lambda file, at: track_rotation(entries, file, at)))
    return turns


@per_frame
def shot_lights(frame):
    """{agent: "Light Color" RGBA} of the lights the chores have recoloured by a frame."""
    colours = {file: (length, key, keys) for file, length, key, keys in build_demo.read_colours()}
    lights = {}
    for chore in model.read_chores():
        held = model.chore_property_colours(chore, model.chore_start(chore, PLAN), frame, colours)
        for agent_name, keys in held.items():
            if "Light Color" in keys:
                lights[agent_name] = keys["Light Color"]
    return lights


@per_frame
def shot_fogs(frame):
    """{agent: "Fog Mesh Color" RGBA} of the meshes whose fog colour an idle has written by a
    frame (demo_model.idle_fog_colours)."""
    colours = {file: (length, key, keys) for file, length, key, keys in build_demo.read_colours()}
    return model.idle_fog_colours(model.read_description()[0], PLAN, frame, colours)


# What no line of a good pack build may say: the builder and the engine's writers say nothing but
# the count of files packed when the pack is right, so a line like these is a fault, or noise a
# person takes for one.
BUILD_ERRORS = re.compile(r"\b(error|unable|cannot|failed|fail)\b", re.IGNORECASE)


def build_pack(args, work):
    stage = os.path.join(work, "stage")
    pack = os.path.join(work, "demo", "Pack")
    result = subprocess.run([sys.executable, os.path.join(HERE, "build_demo.py"), "--builder", args.builder,
                             "--stage", stage, "--pack", pack], capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    sys.stdout.write(result.stderr)
    if result.returncode != 0:
        raise SystemExit("the pack build ended with status %d" % result.returncode)
    for line in (result.stdout + result.stderr).splitlines():
        check(not BUILD_ERRORS.search(line), "the pack build printed an error line: " + line)
    return stage, os.path.join(pack, "demo.wkarch")


def check_pack(stage, archive):
    entries = model.archive_entries(archive)
    # The archive keeps names in lower case.
    built = {n.lower(): n for n in os.listdir(stage)}
    check(sorted(entries) == sorted(built), "the pack lists %s, the builder made %s" % (sorted(entries), sorted(built)))
    for name, file in built.items():
        if name in entries:
            with open(os.path.join(stage, file), "rb") as f:
                check(f.read() == entries[name], "%s differs between the staging folder and the pack" % name)
    _, meshes = model.read_description()
    for mesh, (obj, texture, bone) in meshes.items():
        plain = meshgen.plain_mesh(os.path.join(model.SRC, "meshes", obj), mesh, texture, bone)
        expected = ms.SCRAMBLED_MAGIC[3] + ms.scramble(3, plain[4:])
        check(entries.get(mesh) == expected,
              "%s: the builder's bytes differ from make_mesh_fixtures.plain_mesh's" % mesh)
    for skeleton, bone in model.read_skeletons().items():
        expected = sklgen.skl(sklgen.with_rest([sklgen.Bone(bone)]), scrambled=True)
        check(entries.get(skeleton) == expected,
              "%s: the builder's bytes differ from make_skl_fixtures.skl's" % skeleton)
    check_walk_boxes(entries)
    check_turns(entries)
    lines, expected = langgen.demo_database()
    check(entries.get(lines) == expected,
          "%s: the builder's bytes differ from make_language_fixtures.demo_database's" % lines)
    classic, expected = langgen.demo_classic_database()
    check(entries.get(classic) == expected,
          "%s: the builder's bytes differ from make_language_fixtures.demo_classic_database's" % classic)
    for made in (dloggen.demo_graph, dloggen.demo_settings, dloggen.demo_lookup):
        name, expected = made()
        check(entries.get(name.lower()) == expected,
              "%s: the builder's bytes differ from make_dlog_fixtures.%s's" % (name, made.__name__))
    for ident, _, _, voice in langgen.read_classic_lines()[1]:
        check(not voice or voice.lower() in entries, "the pack lacks the voice %s" % voice)
        check(not voice or "%d.anm" % ident in entries, "the pack lacks the lip sync %d.anm" % ident)
    for voice in langgen.read_demo_voices().values():
        check(voice.lower() in entries, "the pack lacks the graph line's voice %s" % voice)
    dialogs, expected = dlggen.demo_dialogs()
    check(entries.get(dialogs) == expected,
          "%s: the builder's bytes differ from make_dlg_fixtures.demo_dialogs'" % dialogs)
    actors, expected = dlggen.demo_actor_map()
    check(entries.get(actors) == expected,
          "%s: the builder's bytes differ from make_dlg_fixtures.demo_actor_map's" % actors)
    rules, expected = rulesgen.demo_rules()
    check(entries.get(rules) == expected,
          "%s: the builder's bytes differ from make_rules_fixtures.demo_rules'" % rules)
    for file, mappings in model.read_input_maps():
        check(entries.get(file.lower()) == imapgen.scrambled(file, mappings),
              "%s: the builder's bytes differ from make_imap_fixtures.scrambled's" % file)
    check_acting(entries)
    check_chore(entries)
    check_lip_sync(entries)
    return entries


def line_clocks(entries):
    """The clocks the lines play on: the description's chores and the plan's timed texts, each as
    long as its voice in the pack (demo_model.timed_texts)."""
    voices = {name: model.voice_length(data) for name, data in entries.items() if name.endswith(".vox")}
    return model.read_chores() + model.timed_texts(PLAN, voices)


def lip_sync_tracks(entries):
    """{animation file: its packed phoneme track's body} of the plan's lip syncs."""
    tracks = {}
    for _, _, file in model.lipsync_rows(PLAN):
        if file in entries:
            tracks[file] = read_turn(entries[file])[3]
    return tracks


def check_lip_sync(entries):
    """Each lip sync of the plan is its line's animation ("<id>.anm" of a voiced classic line), one
    packed phoneme track on the speaker's "Phoneme" whose keys, decoded by anm_tracks.py's model,
    are the mouth shut, the phonemes of the line's text (build_demo.phonemes_of_text) and the mouth
    shut again; the speaker's phoneme table is lipsync.txt's, its phonemes' animations in the pack; and
    no shot of the plan falls where the model cannot tell which mouth shows."""
    lines = {"%d.anm" % ident: text for ident, _, text, voice in langgen.read_classic_lines()[1] if voice}
    table, _, mouths = build_demo.read_lipsync()
    check(entries.get(table) == build_demo.mouth_files()[table],
          "%s: the pack's bytes differ from make_ptable_fixtures.ptable's for lipsync.txt" % table)
    for name, _, _ in mouths:
        check(build_demo.mouth_file(name) in entries, "the pack lacks the mouth %s" % build_demo.mouth_file(name))
    chores = line_clocks(entries)
    for start, agent_name, file in model.lipsync_rows(PLAN):
        if not check(file in lines and file in entries, "frame plan: the lip sync %s is no voiced line's" % file):
            continue
        _, _, cls, body, flags, value_name = read_turn(entries[file])
        check(cls == ms.name_hash(anm_tracks.PHONEME) and flags == build_demo.ANIMATES_PROPERTY and
              value_name == ms.name_hash("Phoneme"), "%s: not a packed phoneme track of \"Phoneme\"" % file)
        keys = model.mouth_keys(body, next(c for c in chores if model.chore_start(c, PLAN) == start), start, SHOTS[-1])
        written = [phoneme for _, phoneme in keys]
        expected = [build_demo.SHUT] + build_demo.phonemes_of_text(lines[file]) + [build_demo.SHUT]
        check(written == expected, "%s: the line's clock meets the keys %s, its text reads %s" % (
            file, written, expected))
    tracks = lip_sync_tracks(entries)
    if all(file in tracks for _, _, file in model.lipsync_rows(PLAN)):
        for frame in SHOTS:
            for agent_name, texture in model.mouth_textures(PLAN, frame, tracks, chores).items():
                check(texture is not None,
                      "frame plan: the shot of frame %d falls where %s's mouth changes" % (frame, agent_name))


def walk_box_sources(path=os.path.join(model.SRC, "demo.txt")):
    """The walk-box files of the description: {file: [quad, ...]}, each quad four (x, y, z)."""
    files, current = {}, None
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["walkboxes"]:
                current = files.setdefault(words[1], [])
            elif words[:1] == ["quad"] and current is not None:
                numbers = [float(w) for w in words[1:]]
                current.append([tuple(numbers[i:i + 3]) for i in range(0, 12, 3)])
    return files


def check_acting(entries):
    """The hero's style guide and the override map the builder wrote through the engine equal what
    make_acting_fixtures.py writes for demo.txt's lines (the same files as tests/data/acting/)."""
    check(entries.get("hero.style") == actgen.hero_style(),
          "hero.style: the builder's bytes differ from make_acting_fixtures.hero_style's")
    check(entries.get("demo.sgm") == actgen.demo_map(),
          "demo.sgm: the builder's bytes differ from make_acting_fixtures.demo_map's")


def expected_chore(chore):
    """What make_chore_fixtures.py writes for a chore of demo.txt (scrambled, as the writer stores
    files): a once-played chore (no flags) of the pack's resources and embedded look-ats, their
    control curves keyed straight in a version-4 animation (the writer's form), each role listing
    its agent's resources in order of first use."""
    resources, roles = [], {}
    for r in chore["resources"]:
        if "host" in r:
            made = choregen.lookat_resource(r["file"], r["host"], r["target"], r["constraints"], length=r["length"],
                                            priority=r["priority"])
        else:
            made = choregen.Resource(r["file"], length=r["length"], priority=r["priority"])
        if r["curves"]:
            made.control = [choregen.keyframed("float", name, 0, [(t, KNOT, v) for t, v in keys])
                            for name, keys in r["curves"].items()]
            made.control_version = 4
        resources.append(made)
        roles.setdefault(r["agent"], []).append(len(resources) - 1)
    agents = [choregen.Agent(agent, resources=indices) for agent, indices in roles.items()]
    return choregen.chore(chore["file"], resources, agents, flags=0, length=chore["length"], scene="", delay=0,
                          scrambled=True)


def check_chore(entries):
    """The chores, which the builder wrote through the engine, equal what make_chore_fixtures.py
    writes for demo.txt's chore lines (expected_chore)."""
    chores = model.read_chores()
    check([c["file"] for c in chores] == ["demo.chore", "hello.chore", "graph_line.chore"],
          "demo.txt: the chores demo.chore, hello.chore and graph_line.chore expected, found %s" % [
              c["file"] for c in chores])
    for chore in chores:
        check(entries.get(chore["file"]) == expected_chore(chore),
              "%s: the builder's bytes differ from make_chore_fixtures.chore's" % chore["file"])


def check_walk_boxes(entries):
    """Each walk-box file the builder wrote through the engine equals what make_wbox_fixtures.py
    writes for the same quads (corners at one position one vertex, in order of first use)."""
    sources = walk_box_sources()
    check(bool(sources), "demo.txt lists no walk boxes")
    for name, quads in sources.items():
        verts, indexed = [], []
        for quad in quads:
            for corner in quad:
                if corner not in verts:
                    verts.append(corner)
            indexed.append([verts.index(corner) for corner in quad])
        expected = wboxgen.wbox(name, verts, quads=indexed, scrambled=True)
        check(entries.get(name) == expected, "%s: the builder's bytes differ from make_wbox_fixtures.wbox's" % name)


def read_turn(data, quiet=False):
    """The one packed track of an animation file: (name hash, length, value class hash, value
    body, value flags, value name hash). quiet: a file of any other form raises ValueError rather
    than failing the check."""
    def expect(condition, text):
        if quiet and not condition:
            raise ValueError(text)
        return check(condition, text)

    expect(data[:4] == b"ERTM", "an animation is a plain object stream")
    at = 8 + struct.unpack_from("<i", data, 4)[0] * 12
    version, _, name, _, length, _ = struct.unpack_from("<iiQIff", data, at)
    at += 28 + 4  # the members, then the values' length block
    count, _, classes = struct.unpack_from("<iii", data, at)
    expect(version == 4 and count == 1 and classes == 1, "one value of one class in a version-4 file")
    cls = struct.unpack_from("<Q", data, at + 12)[0]
    at += 12 + 16
    if quiet and cls != ms.name_hash(anm_tracks.TRANSFORM):
        raise ValueError("not a packed transform track")
    samples, times = anm_tracks.split_body(data[at:])
    size = len(anm_tracks.stream_length(len(samples))) + len(samples) + \
        len(anm_tracks.stream_length(len(times))) + len(times)
    body = data[at:at + size]
    flags, names, value_name = struct.unpack_from("<iHQ", data, at + size)
    expect(names == 0, "the value's name is stored plain")
    return name, length, cls, body, flags & 0xFFFFFFFF, value_name


def check_turns(entries):
    """Each animation of demo/src/cube_turn.txt is in the pack, and its packed transform track,
    decoded by anm_tracks.py's model, turns its bone through the listed angles (within what 12-bit
    fields keep) and keeps the bone at its place below its parent, the skeleton's origin."""
    turns = build_demo.read_turns()
    check(bool(turns), "cube_turn.txt lists no animation")
    for file, length, bone, axis, keys in turns:
        data = entries.get(file)
        if not check(data is not None, "the pack holds no %s" % file):
            continue
        name, stored_length, cls, body, flags, value_name = read_turn(data)
        check(name == ms.name_hash(os.path.splitext(file)[0]) and stored_length == np.float32(length),
              "%s: its name or length differs from the list" % file)
        check(cls == ms.name_hash(anm_tracks.TRANSFORM) and flags == 3 << 24 and value_name == ms.name_hash(bone),
              "%s: not a packed transform track of the bone %s" % (file, bone))
        track = anm_tracks.SampleTrack(anm_tracks.TRANSFORM, body)
        unit = np.array(axis) / np.linalg.norm(axis)
        for t, degrees in keys:
            value = np.array([float(c) for c in track.compute(t)[0]])
            q = value[:4]
            check(np.abs(value[4:]).max() == 0, "%s at %g s: the bone moves to %s" % (file, t, value[4:]))
            half = np.radians(degrees) / 2
            expected = np.concatenate([unit * np.sin(half), [np.cos(half)]])
            check(min(np.abs(q - expected).max(), np.abs(q + expected).max()) < 2e-3,
                  "%s at %g s: rotation %s, the list says %g degrees" % (file, t, q, degrees))


def environment(work, name, headless):
    env = dict(os.environ)
    home = os.path.join(work, "home-" + name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env["HOME"] = home
    for variable in ("XDG_DATA_HOME", "XDG_CONFIG_HOME"):
        env.pop(variable, None)
    # The system language is english, whatever the machine's: the pack's classic database is.
    env["LANGUAGE"] = "en"
    if headless:
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
    return env


def run_game(args, work, name, resource_dir, frames, shots=SHOTS, xvfb=False, sound=False, notes=False):
    out = os.path.join(work, "run-" + name)
    shutil.rmtree(out, ignore_errors=True)
    command = [args.game, "--frames", str(frames), "--out", out, "--mark-frames"]
    if notes:
        command += ["--console-level", "1"]  # the engine's notes too
    if shots:
        command += ["--shots", ",".join(str(s) for s in shots)]
    if sound:
        command += ["--sound", os.path.join(out, SOUND_FILE)]
    if xvfb:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + command
    env = environment(work, name, not xvfb)
    env["ZQ_RESOURCE_DIR"] = resource_dir
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=600)
    transcript_path = os.path.join(out, "console.txt")
    transcript = open(transcript_path).read() if os.path.exists(transcript_path) else ""
    return result, out, transcript


FRAME_MARK = re.compile(r"^-- frame (\d+)$")


def dated_lines(transcript):
    """The transcript's lines with the frame each was written in: [(frame, line)] (0 before the
    first frame's mark), the marks left out."""
    frame, out = 0, []
    for line in transcript.splitlines():
        mark = FRAME_MARK.match(line)
        if mark:
            frame = int(mark.group(1))
        else:
            out.append((frame, line))
    return out


def check_line_frames(name, transcript, frames, event_name="line"):
    """Each console line of the plan (or note, with event_name "note") is written in its row's frame
    (the n-th row of a text matches its n-th line), in a run of that many frames."""
    dated = dated_lines(transcript)
    seen = {}
    for frame, event, subject, _, _ in PLAN:
        if event != event_name or frame > frames:
            continue
        nth = seen[subject] = seen.get(subject, 0) + 1
        written = next(iter([at for at, line in dated if subject in line][nth - 1:]), None)
        check(written == frame, "%s: \"%s\" was written in frame %s, the plan says %d" % (name, subject, written, frame))


def check_transcript(name, result, transcript, expected):
    check(result.returncode == 0, "%s: the game ended with status %d" % (name, result.returncode))
    lines = transcript.splitlines()
    at = 0
    for line in lines:
        if at < len(expected) and expected[at] in line:
            at += 1
    check(at == len(expected), "%s: the transcript lacks \"%s\" (in order)" % (name, expected[min(at, len(expected) - 1)]))
    for line in lines + result.stderr.splitlines():
        for pattern in FORBIDDEN:
            if pattern.search(line):
                check(False, "%s: forbidden line: %s" % (name, line))
                break
    check("Frame time over" in result.stderr, "%s: no frame-time line" % name)
    first = [HEAP_LINE.match(line) for line in result.stderr.splitlines()[:len(HEAP_FIGURES)]]
    check([m.group(1) if m else None for m in first] == HEAP_FIGURES,
          "%s: the standard error does not begin with the engine heap's four figures" % name)
    # The shutdown callback runs once, after the last frame; only the game's own frame-time line,
    # written once the engine has stopped, may follow it.
    written = [i for i, line in enumerate(lines) if SHUTDOWN_LINE in line]
    check(len(written) == 1, "%s: the shutdown callback's line is written %d times" % (name, len(written)))
    if written:
        marks = [i for i, line in enumerate(lines) if FRAME_MARK.match(line)]
        after = [line for line in lines[written[0] + 1:] if not line.startswith("Frame time over")]
        check(not marks or marks[-1] < written[0], "%s: the shutdown callback ran before the last frame" % name)
        check(not after, "%s: lines after the shutdown callback's: %s" % (name, after))


SAVES = [subject for _, event, subject, _, _ in PLAN if event == "save"]
GAME_FOLDER = os.path.join(".local", "share", "Vexmor Games", "demo")  # below HOME, for the folder "demo/"


def check_save(name, work, frames):
    """Each save of the plan, read from the run's user folder by make_save_fixtures.py's reader:
    the boot script is its main script; it holds a record of every agent of the scene, the hero's
    where its walks left it (not attached); it keeps the game-logic set; its picture is a texture of
    the screen's size."""
    blocks, _ = model.read_description()
    agents = [b["name"] for b in blocks if b["kind"] == "agent"]
    for file in SAVES:
        save_frame = next(frame for frame, event, subject, _, _ in PLAN if event == "save" and subject == file)
        if save_frame > frames:
            continue
        path = os.path.join(work, "home-" + name, GAME_FOLDER, file)
        if not check(os.path.exists(path), "%s: no %s in the user folder" % (name, file)):
            continue
        with open(path, "rb") as f:
            try:
                save = savegen.read_save(f.read())
            except (ValueError, struct.error, UnicodeDecodeError) as e:
                check(False, "%s: %s cannot be read: %s" % (name, file, e))
                continue
        check(save["main"] == os.path.basename(BOOT_SCRIPT),
              "%s: %s names the main script %r" % (name, file, save["main"]))
        records = {r["name"]: r for r in save["agents"]}
        check(sorted(records) == sorted(agents), "%s: %s records the agents %s, the scene has %s" % (
            name, file, sorted(records), sorted(agents)))
        for walker, (position, rotation) in WALKS.places(save_frame).items():
            record = records.get(walker)
            if not check(record is not None, "%s: %s has no record of %s" % (name, file, walker)):
                continue
            check(np.allclose(record["position"], position, atol=1e-4) and
                  np.allclose(record["rotation"], rotation, atol=1e-4) and not record["attached"],
                  "%s: %s records %s at %s turned %s, the walk model has it at %s turned %s" % (
                      name, file, walker, record["position"], record["rotation"], position, rotation))
        check("runtime_game_logic.prop" in save["sets"], "%s: %s keeps the sets %s, without the game logic's" % (
            name, file, save["sets"]))
        check(save.get("image") == (VIEWPORT[2], VIEWPORT[3]), "%s: %s holds a picture of %s, the screen is %s" % (
            name, file, save.get("image"), VIEWPORT[2:]))


def shot(out, frame):
    """A run's shot of a frame (RGBA, as compare_images.load reads it; decoded once), or None."""
    path = os.path.join(out, "frame_%04d.png" % frame)
    return compare_images.load(path) if os.path.exists(path) else None


def check_readme_pictures(name, pictures):
    """The README's pictures (docs/) are what tools/demo/readme_pictures.py makes of the run's shots."""
    frames = sorted(set(readme_pictures.RUN_FRAMES) | {readme_pictures.SPEAKS_FRAME})
    if not check(all(f in pictures for f in frames), "%s: the README's pictures need the shots of frames %s" % (
            name, frames)):
        return
    made = readme_pictures.make({f: pictures[f][..., :3].astype(np.uint8) for f in frames})
    for key, picture in made.items():
        path = os.path.join(readme_pictures.DOCS, readme_pictures.PICTURES[key])
        ok, text = compare_images.compare(picture.astype(np.int16), compare_images.load(path)[..., :3])
        check(ok, "%s: docs/%s is not what tools/demo/readme_pictures.py makes of its shots: %s" % (
            name, readme_pictures.PICTURES[key], text))


@functools.lru_cache(maxsize=None)
def reference_picture(path):
    """A reference picture of demo/reference/, decoded once a check."""
    return compare_images.load(path)


def check_shots(name, out):
    pictures = {}
    for frame in SHOTS:
        picture = shot(out, frame)
        if check(picture is not None, "%s: no shot of frame %d" % (name, frame)):
            check(picture.shape[:2] == (HEIGHT, WIDTH), "%s: frame %d is %s" % (name, frame, picture.shape[1::-1]))
            pictures[frame] = picture
    return pictures


@per_frame
def mesh_places(frame):
    """{agent: (position, rotation)} of the meshes that do not stand where the scene put them at a
    frame: the walkers, the copies a script made and the agents it threw."""
    blocks, _ = model.read_description()
    return dict(WALKS.places(frame), **model.copies(blocks, PLAN, frame)[1],
                **model.throw_places(blocks, PLAN, frame))


def probe_blocks(blocks):
    """The blocks whose meshes the captions' probes keep clear of: the scene's, every agent the plan
    shows among them, and the copies the plan makes (wherever the shots may find them)."""
    last = max(SHOTS)
    made = {b["name"]: b for f in SHOTS for b in model.copies(blocks, PLAN, f)[0]}
    return model.shown_blocks(blocks, PLAN, last) + list(made.values())


def caption_model(entries):
    """[(agent, quads, {shot: probes})] of the text agents that show a text of their own, placed the
    same on every shot (tools/demo/demo_model.py): the caption's "Text String" and the sign's dialog
    text, in the colour the plan's recolour rows have given them by each shot; the agents the plan's
    caption rows fill are the subtitles' (line_caption_model). From the scene description, the
    sample's dialogs and classic lines, and the packed font."""
    blocks, meshes = model.read_description()
    camera = model.Camera(blocks, "cam", VIEWPORT[2], VIEWPORT[3])
    filled = {row[1] for row in model.caption_rows(PLAN)}
    out = []
    for block in blocks:
        if block["kind"] != "agent" or not model.key(blocks, block, "Text Font") or block["name"] in filled:
            continue
        agent_name = block["name"]
        if not model.agent_text(blocks, agent_name):
            continue
        font_name = model.key(blocks, block, "Text Font")[1][0]
        font = model.read_font(entries[font_name.lower()])
        glyphs = model.caption_glyphs(blocks, font, camera, agent_name)
        made, probes = {}, {}
        for frame in SHOTS:
            rgba = model.caption_colour(blocks, agent_name, PLAN, frame)
            if tuple(rgba) not in made:
                made[tuple(rgba)] = model.caption_probes(
                    probe_blocks(blocks), meshes, font, camera, turn_sets=[shot_turns(entries, f) for f in SHOTS],
                    place_sets=[mesh_places(f) for f in SHOTS], name=agent_name, rgba=rgba)
                check_glyph_probes("the text of %s" % agent_name, glyphs, made[tuple(rgba)])
            probes[frame] = made[tuple(rgba)]
        out.append((agent_name, glyphs, probes))
    check(len(out) > 0, "the sample shows no text of its own")
    return out


def check_glyph_probes(what, glyphs, probes):
    """Every glyph gets probes of both kinds, or a changed font or scene would quietly test less."""
    for g in glyphs:
        for kind in ("ink", "clear texel"):
            glyph = "'%s' (character %d)" % (g["char"], g["at"])
            check("%s of %s" % (kind, glyph) in probes[4],
                  "%s: the model finds no %s probe in %s" % (what, kind, glyph))


def line_texts():
    """{line resource: its text as the subtitle gives it (SubtitleGetText: without its comments)} of
    the lines a caption may show: the classic lines ("<id>.langres") and the graph lines ("<id>.lang",
    in english)."""
    texts = {"%d.langres" % ident: model.remove_all_comments(text)
             for ident, _, text, _ in langgen.read_classic_lines()[1]}
    _, project, database, lines = langgen.read_demo_lines()
    english = langgen.LANGUAGES.index("english") + 1
    for entry, variants in lines:
        for language, _, text in variants:
            if language == english:
                texts["%d.lang" % langgen.line_id(project, database, entry)] = model.remove_all_comments(text)
    return texts


def line_caption_model(entries):
    """{shot: [(agent, text, characters shown, their quads, their probes)]}: the subtitles' and the
    scripts' captions each shot shows (demo_model.shown_captions), from the classic lines' texts and
    the packed font. A caption's probes leave out where a mesh may lie on the shots that show it."""
    blocks, meshes = model.read_description()
    camera = model.Camera(blocks, "cam", VIEWPORT[2], VIEWPORT[3])
    texts = line_texts()
    chores = line_clocks(entries)
    # The texts of the scenes a script adds show whole while they are there; their cameras see what
    # the scene's camera does.
    for file in sorted({file for _, file, _ in model.scene_rows(PLAN)}):
        blocks = blocks + model.scene_description(file)
    shown = {}
    for frame in SHOTS:
        captions = model.shown_captions(blocks, PLAN, frame, texts, chores)
        captions.update({name: (text, len(text)) for name, text in model.added_scene_texts(PLAN, frame).items()})
        shown[frame] = sorted(captions.items())
    frames = {}
    for frame in SHOTS:
        for agent_name, (text, count) in shown[frame]:
            frames.setdefault((agent_name, text, count), []).append(frame)
    made = {}
    for (agent_name, text, count), on in frames.items():
        font_name = model.key(blocks, model.text_agent(blocks, agent_name), "Text Font")[1][0]
        font = model.read_font(entries[font_name.lower()])
        glyphs = model.shown_glyphs(model.caption_glyphs(blocks, font, camera, agent_name, text), count)
        probes = None
        if glyphs:
            probes = model.caption_probes(probe_blocks(blocks), meshes, font, camera,
                                          turn_sets=[shot_turns(entries, f) for f in on],
                                          place_sets=[mesh_places(f) for f in on], name=agent_name, string=text,
                                          revealed=count)
            check_glyph_probes("%s showing \"%s\"" % (agent_name, text[:count]), glyphs, probes)
        made[(agent_name, text, count)] = (glyphs, probes)
    return {frame: [(agent_name, text, count) + made[(agent_name, text, count)]
                    for agent_name, (text, count) in shown[frame]] for frame in SHOTS}


def check_caption(name, frame, picture, caption, what="caption"):
    """The glyph probes on one shot: one line per kind of probe that fails, naming the glyph."""
    xs, ys, low, high, labels = caption[1]
    got = picture[ys, xs]
    off = np.maximum(low - got, got - high).max(axis=1) > 2
    failing = {}
    for i in np.nonzero(off)[0]:
        failing.setdefault(labels[i], []).append(i)
    for label, where in sorted(failing.items(), key=lambda item: item[1][0])[:8]:
        i = where[0]
        total = labels.count(label)
        check(False, "%s frame %d: %s %s: %d of %d pixels off, e.g. (%d, %d) is %s, the model says %s..%s" % (
            name, frame, what, label, len(where), total, xs[i], ys[i], list(got[i]), list(np.round(low[i]).astype(int)),
            list(np.round(high[i]).astype(int))))
    if len(failing) > 8:
        check(False, "%s frame %d: %s: %d more kinds of probe fail" % (name, frame, what, len(failing) - 8))


SHOT_MODELS = {}


def shot_model(entries, frame, caption, line_captions):
    """What a shot of a frame must show, whichever run took it (computed once a frame): the mask of
    the pixels outside the meshes (posed as the plan's turns have them at that frame, placed where
    its walks have them) and the captions, the captions shown, the face probes [(x, y, expected
    RGB, what)] as arrays of x, y and expected RGB and a list of names, and each walker's (inside,
    beside) masks."""
    key = (id(entries), frame, id(caption), id(line_captions))
    if key in SHOT_MODELS:
        return SHOT_MODELS[key]
    scene_blocks, meshes = model.read_description()
    vw, vh = VIEWPORT[2:]
    camera = model.Camera(scene_blocks, "cam", vw, vh)
    turns, places = shot_turns(entries, frame), WALKS.places(frame)
    # The copies a script has made stand beside the scene's own meshes, and the agents a script
    # shows stand where their throws have taken them.
    made, made_places = model.copies(scene_blocks, PLAN, frame)
    blocks = model.shown_blocks(scene_blocks, PLAN, frame) + made
    places = dict(places, **made_places, **model.throw_places(scene_blocks, PLAN, frame))
    outside = ~model.silhouette_mask(blocks, meshes, camera, turns=turns, places=places)
    shown = (line_captions or {}).get(frame, [])
    probes, walkers = [], []
    if caption:
        for _, glyphs, _ in caption:
            outside &= ~model.caption_mask(glyphs, vw, vh)
        for _, _, _, glyphs, _ in shown:
            outside &= ~model.caption_mask(glyphs, vw, vh)
        mouths = {agent_name: png for agent_name, png in
                  model.mouth_textures(PLAN, frame, lip_sync_tracks(entries), line_clocks(entries)).items() if png}
        swaps, moves = model.texture_changes(PLAN, frame)
        faces = list(model.face_probes(blocks, meshes, camera, turns=turns, places=places,
                                       light_colours=shot_lights(frame), fog_colours=shot_fogs(frame),
                                       textures=dict(swaps, **mouths),
                                       uv_points={a: [model.MOUTH_POINT] for a in mouths}, uv_offsets=moves))
        if faces:
            probes = (np.array([int(x) for x, _, _, _ in faces]), np.array([int(y) for _, y, _, _ in faces]),
                      np.array([np.round(expected * 255) for _, _, expected, _ in faces]),
                      [what for _, _, _, what in faces])
        for walker in sorted({agent_name for _, agent_name, _ in model.walk_rows(PLAN)}):
            walkers.append((walker,) + tuple(model.walker_probes(blocks, meshes, camera, walker, turns=turns,
                                                                 places=places)))
    else:
        outside[: vh // 8, :] = False  # without the caption's model a band of the top eighth stays open
    SHOT_MODELS[key] = (outside, shown, probes, walkers)
    return SHOT_MODELS[key]


def check_probes(name, pictures, caption, entries, line_captions=None):
    """On every shot: the background outside the meshes and the captions (the subtitles' as far as
    they are revealed; where a subtitle's caption shows nothing, the background), then the meshes'
    face probes and the captions' (shot_model)."""
    blocks, _ = model.read_description()
    vx, vy, vw, vh = VIEWPORT
    clear = np.round(model.background(blocks)[:3] * 255).astype(np.int16)
    for frame, shot_picture in sorted(pictures.items()):
        outside, shown, probes, walkers = shot_model(entries, frame, caption, line_captions)
        shot_picture = shot_picture[:, :, :3]
        # The whole back buffer is cleared to the background; the scene draws into the game area.
        bars = np.concatenate([shot_picture[:vy], shot_picture[vy + vh:]])
        check(bars.size == 0 or int(np.abs(bars - clear).max()) <= 2,
              "%s frame %d: the bars are not the background" % (name, frame))
        picture = shot_picture[vy:vy + vh, vx:vx + vw]
        difference = np.abs(picture - clear).max(axis=2)
        bad = int((difference[outside] > 2).sum())
        check(bad == 0, "%s frame %d: %d pixels outside the meshes and the caption are not the background %s" % (
            name, frame, bad, list(clear)))
        if not caption:
            continue
        if probes:
            xs, ys, wants, whats = probes
            gots = picture[ys, xs]
            for i in np.flatnonzero(np.abs(gots - wants).max(axis=1) > 16):
                check(False, "%s frame %d: %s at (%d, %d) is %s, the model says %s" % (
                    name, frame, whats[i], xs[i], ys[i], list(gots[i]), list(wants[i])))
        for agent_name, _, frame_probes in caption:
            check_caption(name, frame, picture, (None, frame_probes[frame]), "the text of %s" % agent_name)
        for agent_name, text, count, _, caption_probes in shown:
            if caption_probes:
                check_caption(name, frame, picture, (None, caption_probes),
                              "%s showing \"%s\"" % (agent_name, text[:count]))
        check_walkers(name, frame, picture, walkers)


def check_walkers(name, frame, picture, walkers):
    """Each agent the plan sends walking stands on the shot where the walk model puts it: its
    colour on every pixel well inside its projected mesh that nothing nearer may hide, and on no
    pixel just beside it (demo_model.walker_probes)."""
    shows = model.shows_walker(picture)
    for walker, inside, beside in walkers:
        missing, stray = inside & ~shows, beside & shows
        for what, wrong, total in (("lacks its colour", missing, inside), ("shows beside it", stray, beside)):
            if wrong.any():
                y, x = np.argwhere(wrong)[0]
                check(False, "%s frame %d: %s %s on %d of %d pixels, e.g. (%d, %d) is %s" % (
                    name, frame, walker, what, int(wrong.sum()), int(total.sum()), x, y, list(picture[y, x])))
        check(inside.sum() > 0 and beside.sum() > 0, "%s frame %d: no pixels to probe %s on" % (name, frame, walker))


def check_walker_colour():
    """The walkers' colour (demo_model.shows_walker) is every texel of a walker's texture and no
    texel of the other meshes' textures, nor the background or the caption's colour, under any
    light from the ambient alone to the ambient and the full sun."""
    blocks, meshes = model.read_description()
    walkers = {agent_name for _, agent_name, _ in model.walk_rows(PLAN)}
    scene = next(b for b in blocks if b["kind"] == "agent" and b["file"] == "demo_scene.prop")
    ambient = model.colour(blocks, scene, "Ambient Color")[:3]
    sun = next(b for b in blocks if b["kind"] == "agent" and model.key(blocks, b, "Light Type"))
    full = model.colour(blocks, sun, "Light Color")[:3] * float(model.key(blocks, sun, "Light Intensity")[1][0])
    lights = [ambient + k * full for k in np.linspace(0.0, 1.0, 11)]
    talkers = {agent_name for _, agent_name, _ in model.lipsync_rows(PLAN)}
    mouths = [os.path.join(model.SRC, "textures", t.replace(".d3dtx", ".png")) for t in set(model.read_lipsync()[1].values())]
    for block, _, own in model.mesh_agents(blocks, meshes):
        for png in [own] + (mouths if block["name"] in talkers else []):
            texels = np.asarray(Image.open(png).convert("RGB"), float)
            for light in lights:
                shows = model.shows_walker(np.round(texels * light))
                if block["name"] in walkers:
                    check(shows.all(), "%s: a texel of %s lit by %s lacks the walkers' colour" % (
                        block["name"], png, light))
                else:
                    check(not shows.any(), "%s: a texel of %s lit by %s has the walkers' colour" % (
                        block["name"], png, light))
    texts = [("the background", model.background(blocks)[:3])]
    texts += [(b["name"], model.caption_colour(blocks, b["name"])[:3]) for b in blocks
              if b["kind"] == "agent" and model.key(blocks, b, "Text Font")]
    texts += [(agent_name + " recoloured", rgba[:3]) for _, agent_name, rgba in model.recolour_rows(PLAN)]
    for what, rgb in texts:
        check(not model.shows_walker(np.round(rgb * 255)), "%s has the walkers' colour" % what)
    # A walker's fog moves its colour toward the fog colour: every fog colour it may show (its set's,
    # and its idle's over a whole cycle) has the walkers' colour, so every blend has it too (the
    # test is two linear inequalities).
    colours = {file: (length, keys) for file, length, _, keys in build_demo.read_colours()}
    for block in (b for b in blocks if b["kind"] == "agent" and b["name"] in walkers):
        fog = model.mesh_fog(blocks, block)
        if fog is None:
            continue
        shown = [fog[0]]
        for _, name, file in model.idle_rows(PLAN):
            if name == block["name"] and file in colours:
                length, keys = colours[file]
                shown += [np.array(model.colour_value(keys, t)[:3]) for t in np.arange(0.0, length, FRAME_SECONDS)]
        for rgb in shown:
            check(model.shows_walker(np.round(rgb * 255)),
                  "%s: its fog colour %s lacks the walkers' colour" % (block["name"], list(rgb)))

# --- bad input ---------------------------------------------------------------------------------
#
# One start of the game per row, on the sample's pack with one input damaged (or the user folder
# set up badly), for a few frames. A row passes when the transcript holds each of its lines (in
# order; the last is the one the start ends with), none of its refused lines, no sanitizer report,
# the exit status is the row's, and no file of the user folder is lost: every file there before
# the run still holds its bytes after it, under its name or beside it.
#
# A row whose mend is still under way names the issue item it waits for: it is expected to fail
# (XFAIL, not a failure) and fails the check once it passes (XPASS), so that it is flipped.

BAD_INPUT_FRAMES = 5
WALK_START = min(frame for frame, _, _ in model.walk_rows(PLAN))
USER_FOLDER = os.path.join(".local", "share", "Vexmor Games", "game")  # below HOME, for the folder "game/"
SCENE_ON_STAGE = "Demo: the scene is on stage"
CRASH = re.compile(r"ERROR: AddressSanitizer|runtime error:|LeakSanitizer|PANIC: unprotected error")


class BadInput:
    def __init__(self, name, status, lines, refused=(), pack=None, no_pack=False, user=None, read_only=False,
                 waits=None, frames=None):
        self.name = name
        self.status = status
        self.lines = lines  # patterns, in order
        self.refused = refused  # patterns no line may match
        self.pack = pack  # entries -> the damaged archive's bytes or entries; None: the pack as built
        self.no_pack = no_pack  # no "Pack" folder at all
        self.user = user  # entries -> {file below the user folder: bytes} there before the run
        self.read_only = read_only  # the user folder and all above it in HOME read-only
        self.waits = waits  # the issue item whose mend the row waits for
        self.frames = frames or BAD_INPUT_FRAMES  # how long the start runs


def replaced(name, data):
    def damage(entries):
        damaged = dict(entries)
        damaged[name] = data(entries[name]) if callable(data) else data
        return damaged
    return damage


def cut(name, fraction):
    return replaced(name, lambda data: data[: int(len(data) * fraction)])


def archive_bytes(entries):
    path = os.path.join(tempfile.mkdtemp(), "a.wkarch")
    model.write_archive(path, entries)
    with open(path, "rb") as f:
        data = f.read()
    shutil.rmtree(os.path.dirname(path))
    return data


def removed(name):
    def damage(entries):
        return {n: data for n, data in entries.items() if n != name}
    return damage


def with_length(name, length):
    """The animation with its length (the float after its version, flags and name) replaced."""
    def lengthened(data):
        at = 8 + struct.unpack_from("<i", data, 4)[0] * 12 + 20
        return data[:at] + struct.pack("<f", length) + data[at + 4:]
    return replaced(name, lengthened)


# A walk without its cycle (the path mover's own pace) arrives in frame 202 of the sample; its rows
# stop a few frames later.
WALK_WITHOUT_CYCLE_FRAMES = 205
# The hero's line starts in this frame; the short runs below stop a few frames into it.
LINE_START = next(frame for frame, event, subject, _, _ in PLAN if event == "line" and subject == "Demo: the hero speaks")
# The scene's thread turns the dialog graphs on in this frame; the graph rows follow.
GRAPHS_START = next(frame for frame, event, subject, _, _ in PLAN
                    if event == "line" and subject == "Demo: dialog graphs on")
# The start's line when no archive of the pack can be read.
NO_READABLE_PACK = r'Unable to find game data: no pack in the folder ".*/Pack/" could be read'

BOOT_TAIL_GC = (b"\nlocal finalised = newproxy(true)\n"
                b"getmetatable(finalised).__gc = function() local missing missing() end\n"
                b"finalised = nil\n")

BAD_INPUT = [
    BadInput("no pack folder", 3, [r"Unable to find game data"], no_pack=True),
    BadInput("empty pack folder", 3, [r'Unable to find game data: the folder ".*/Pack/" holds no pack'],
             pack=lambda e: None),
    # The only archive damaged: the pack yields no data, the start-up error of no pack at all.
    BadInput("archive with a damaged header", 3, [r'Archive ".*demo\.wkarch" is damaged', NO_READABLE_PACK],
             pack=lambda e: b"\x08\0\0\0\0\0\0\0" + bytes(range(256)) * 8),
    BadInput("archive cut short", 3, [r'Archive ".*demo\.wkarch" is damaged', NO_READABLE_PACK],
             pack=lambda e: archive_bytes(e)[:6000]),
    BadInput("truncated mesh", 0, [r'"cube\.d3dmesh": mesh not loaded', SCENE_ON_STAGE],
             pack=cut("cube.d3dmesh", 2 / 3)),
    BadInput("truncated texture", 0, [SCENE_ON_STAGE, r'Texture "cube\.d3dtx" has an image'],
             pack=cut("cube.d3dtx", 1 / 2)),
    BadInput("truncated font", 0, [r'"demo_font": font not read'], pack=cut("demo_font.font", 1 / 4)),
    BadInput("truncated effect binary", 0, [SCENE_ON_STAGE, r'text\.zqfxb" is damaged'],
             pack=cut("text.zqfxb", 1 / 8)),
    BadInput("truncated property set", 0, [r'module_renderable\.prop" is damaged', SCENE_ON_STAGE],
             pack=cut("module_renderable.prop", 1 / 2)),
    BadInput("truncated skeleton", 0, [r'cube\.skl" is damaged', SCENE_ON_STAGE], pack=cut("cube.skl", 1 / 2)),
    BadInput("truncated animation", 0, [SCENE_ON_STAGE, r'cube_turn\.anm" is damaged'],
             refused=[r"Demo: the cube turns"], pack=cut("cube_turn.anm", 1 / 2)),
    # The walk starts once the nod has ended (the frame plan's walk row): these starts run past it.
    BadInput("truncated walk boxes", 0, [r'ground\.wbox" is damaged', r"Demo: the cube has nodded",
                                         r"Demo: the hero has arrived"],
             pack=cut("ground.wbox", 1 / 2), frames=WALK_START + 2),
    BadInput("truncated walk cycle", 0, [r'hero_walk\.anm" is damaged', r"Can't find forward animation 'hero_walk\.anm",
                                         r"Demo: the cube has nodded"],
             pack=cut("hero_walk.anm", 1 / 2), frames=WALK_START + 2),
    # The hero's mood: its guide or its idle damaged, the hero stands without the idle.
    BadInput("truncated style guide", 0, [SCENE_ON_STAGE, r'hero\.style" is damaged',
                                          r"ProcessIdleVal Error, unable to open style guide: hero\.style"],
             pack=cut("hero.style", 1 / 2)),
    BadInput("truncated idle", 0, [SCENE_ON_STAGE, r'hero_idle\.anm" is damaged'], pack=cut("hero_idle.anm", 1 / 2)),
    # Lengths no controller could play to the end: refused, naming the file; the walk goes on as
    # without a cycle and ends, the cube stands.
    BadInput("walk cycle of NaN length", 0, [r'hero_walk\.anm" is damaged: an animation whose length is not a finite',
                                             r"Can't find forward animation 'hero_walk\.anm", r"Demo: the hero has arrived"],
             pack=with_length("hero_walk.anm", float("nan")), frames=WALK_WITHOUT_CYCLE_FRAMES),
    BadInput("walk cycle of no length", 0, [r'forward animation "hero_walk\.anm" for agent "hero" is damaged: its length '
                                            r'is 0', r"Demo: the hero has arrived"],
             pack=with_length("hero_walk.anm", 0.0), frames=WALK_WITHOUT_CYCLE_FRAMES),
    BadInput("animation of NaN length", 0, [SCENE_ON_STAGE, r'cube_turn\.anm" is damaged: an animation whose length is '
                                                            r'not a finite'],
             refused=[r"Demo: the cube turns"], pack=with_length("cube_turn.anm", float("nan"))),
    # A sound the device cannot play, and files that are not there: each names itself, and the game
    # goes on without it.
    BadInput("broken sound", 0, [r"SoundDataDeviceImpl::Open: Failed to create chime\.wav", SCENE_ON_STAGE],
             pack=replaced("chime.wav", b"RIFF\x10\0\0\0WAVEjunk" + bytes(range(256)))),
    # The Sound and Chore functions say nothing of what they cannot find: the game goes on without it.
    BadInput("no sound", 0, [r"Boot: the chime plays", SCENE_ON_STAGE], refused=[r"SoundPlay: no sound named"],
             pack=removed("chime.wav")),
    BadInput("no animation", 0, [SCENE_ON_STAGE, r'PlayAnimationLooping: "cube_turn\.anm" is missing'],
             refused=[r"Demo: the cube turns"], pack=removed("cube_turn.anm")),
    BadInput("no idle", 0, [SCENE_ON_STAGE, r'Idle of hero: "hero_idle\.anm" is missing'], pack=removed("hero_idle.anm")),
    BadInput("no chore", 0, [r"Demo: the cube has nodded"], refused=[r'"demo\.chore" is missing'],
             pack=removed("demo.chore")),
    BadInput("no line chore", 0, [r"Demo: the hero has spoken"], refused=[r'"hello\.chore" is missing'],
             pack=removed("hello.chore"), frames=LINE_START + 5),
    BadInput("no voice", 0, [r'The voice of line 1\.langres: "1\.vox" is missing', r"Demo: subtitle 1 shows"],
             pack=removed("1.vox"), frames=LINE_START + 5),
    BadInput("truncated scene", 0, [r"Boot: opening demo\.scene", r'demo\.scene" is damaged'],
             refused=[SCENE_ON_STAGE], pack=cut("demo.scene", 1 / 2)),
    BadInput("truncated language database", 0, [r'english\.langdb" is damaged', SCENE_ON_STAGE],
             pack=cut("english.langdb", 1 / 2)),
    # The sign's dialog resource: it fails to load when the sign's text is first made; the sign shows
    # nothing (its "Text String" is empty) and the game runs on.
    BadInput("truncated dialog resource", 0, [SCENE_ON_STAGE, r'demo\.dlg" is damaged'],
             pack=cut("demo.dlg", 1 / 2)),
    # The dialog graph: it fails to load when the scene's thread first names it; the graph sign shows
    # nothing, no graph runs and the thread goes on.
    BadInput("truncated dialog graph", 0, [r'demo\.dlog" is damaged', r"Demo: the first graph has ended"],
             pack=cut("demo.dlog", 1 / 2), frames=GRAPHS_START + 5),
    BadInput("boot script with a syntax error", 0, [r'_boot\.lua.*failed to load.*:\d+:'],
             pack=replaced("_boot.lua", b"function Demo(\nprint('never')\n")),
    BadInput("a finaliser that raises", 0,
             [r"Lua: error in a __gc function: .*attempt to call local 'missing'", SCENE_ON_STAGE],
             pack=replaced("_boot.lua", lambda data: data + BOOT_TAIL_GC)),
    BadInput("damaged prefs.prop", 0, [r'Unable to read the preferences ".*prefs\.prop"',
              r'The damaged preferences are kept as ".*prefs\.prop\.damaged"', SCENE_ON_STAGE],
             user=lambda e: {"prefs.prop": e["prefs_general.prop"][:60]}),
    BadInput("read-only user folder", 0,
             [r'The user folder ".*" is not writable: the preferences are not saved', SCENE_ON_STAGE],
             refused=[r'No file named "prefs\.prop" could be found', r"QuickSave: Saved to"], read_only=True),
]


def folder_files(root):
    """{path relative to root: bytes} of every file below root."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def run_bad_input(args, work, entries, number, row):
    """Runs one row; answers its failures (empty when it passes). Its folder is named by its number,
    so no path in a console line repeats the words of a row."""
    root = os.path.join(work, "bad-input", "row%02d" % number)
    shutil.rmtree(root, ignore_errors=True)
    game = os.path.join(root, "game")
    os.makedirs(game)
    if not row.no_pack:
        os.makedirs(os.path.join(game, "Pack"))
        pack = row.pack(entries) if row.pack else entries
        if isinstance(pack, dict):
            model.write_archive(os.path.join(game, "Pack", "demo.wkarch"), pack)
        elif pack is not None:
            with open(os.path.join(game, "Pack", "demo.wkarch"), "wb") as f:
                f.write(pack)
    home = os.path.join(root, "home")
    user = os.path.join(home, USER_FOLDER)
    os.makedirs(user)
    for name, data in (row.user(entries) if row.user else {}).items():
        with open(os.path.join(user, name), "wb") as f:
            f.write(data)
    before = folder_files(home)
    out = os.path.join(root, "out")
    os.makedirs(out)
    command = [args.game, "--frames", str(row.frames), "--out", out]
    if row.read_only:
        for folder, _, _ in os.walk(home):
            os.chmod(folder, 0o555)
        if os.geteuid() == 0:
            # Root writes through any mode: the run keeps root's user but not its power to override
            # file modes (so the game, wherever the build lies, is still reachable).
            command = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"] + command
    env = dict(os.environ)
    for variable in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(variable, None)
    env["HOME"] = home
    env["ZQ_RESOURCE_DIR"] = game + "/"
    try:
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    finally:
        for folder, _, _ in os.walk(home):
            os.chmod(folder, 0o755)
    path = os.path.join(out, "console.txt")
    transcript = open(path, errors="replace").read() if os.path.exists(path) else ""
    lines = transcript.splitlines()

    problems = []
    if result.returncode != row.status:
        problems.append("status %d, not %d" % (result.returncode, row.status))
    at = 0
    for pattern in row.lines:
        while at < len(lines) and not re.search(pattern, lines[at]):
            at += 1
        if at == len(lines):
            problems.append("no line matching /%s/ (in order)" % pattern)
            break
        at += 1
    for pattern in row.refused:
        problems += ["refused line: %s" % line for line in lines if re.search(pattern, line)]
    problems += ["crash: %s" % line for line in lines + result.stderr.splitlines() if CRASH.search(line)][:3]
    after = folder_files(home)
    kept = set(after.values())
    problems += ["the user folder lost %s" % name for name, data in before.items() if data not in kept]
    return problems


def check_bad_input(args, work, entries):
    # Two starts at a time: each spends most of its time starting and stopping.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda item: run_bad_input(args, work, entries, *item), enumerate(BAD_INPUT)))
    for row, problems in zip(BAD_INPUT, results):
        if row.waits and problems:
            print("XFAIL: bad input \"%s\" (waits for %s): %s" % (row.name, row.waits, "; ".join(problems)))
        elif row.waits:
            check(False, "bad input \"%s\" passes: it no longer waits for %s; flip it" % (row.name, row.waits))
        elif check(not problems, "bad input \"%s\": %s" % (row.name, "; ".join(problems))):
            print("bad input \"%s\": ok" % row.name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--builder", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--frames", type=int, default=RUN_FRAMES)
    parser.add_argument("--no-xvfb", action="store_true")
    parser.add_argument("--part", choices=("all", "sample", "bad-input"), default="all")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    check_plan()
    stage, archive = build_pack(args, work)
    entries = check_pack(stage, archive)
    if args.part in ("all", "sample"):
        check_measure_line(entries)
        check_screen_line()
        check_choice_boxes(entries)
        check_sample(args, work, entries)
    if args.part in ("all", "bad-input"):
        check_bad_input(args, work, entries)
    return 1 if failures else 0


def read_wav(source):
    """(rate, samples of the first channel as floats) of a 16-bit WAV file or bytes."""
    import io
    with wave.open(io.BytesIO(source) if isinstance(source, bytes) else source) as w:
        check(w.getsampwidth() == 2, "a sound file is not 16-bit")
        data = np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, w.getnchannels())
        return w.getframerate(), data[:, 0].astype(np.float64) / 32768.0


def check_chime(name, out, chime_bytes, frames):
    """The capture holds the chime from the plan's frame: the normalised correlation with the
    source peaks within that frame or the next and is close to 1."""
    path = os.path.join(out, SOUND_FILE)
    if not check(os.path.exists(path), "%s: no sound capture" % name):
        return None
    rate, captured = read_wav(path)
    chime_rate, chime = read_wav(chime_bytes)
    check(rate == chime_rate, "%s: the capture's rate %d is not the chime's %d" % (name, rate, chime_rate))
    check(abs(len(captured) - frames * FRAME_SECONDS * rate) <= 2 * FRAME_SECONDS * rate,
          "%s: %d samples captured over %d frames" % (name, len(captured), frames))
    window = int(2 * FRAME_SECONDS * rate)
    start = int((chime_frame() - 1) * FRAME_SECONDS * rate)
    segment = captured[start:start + len(chime) + window]
    if not check(len(segment) == len(chime) + window, "%s: the capture is shorter than the chime" % name):
        return captured
    products = np.correlate(segment, chime, "valid")
    energies = np.sqrt(np.convolve(segment * segment, np.ones(len(chime)), "valid"))
    scores = products / (np.maximum(energies, 1e-12) * np.linalg.norm(chime))
    lag = int(np.argmax(scores))
    print("%s: the chime at sample %d, correlation %.4f" % (name, start + lag, scores[lag]))
    check(scores[lag] > 0.95, "%s: the chime is not in the capture (best correlation %.3f)" % (name, scores[lag]))
    return captured


def check_ambience(name, captured, rate, entries):
    """The capture holds each ambience of the plan from its row's frame: its source times the fade
    envelope of the plan's rows correlates above 0.95 with the capture at a lag within two frames
    of that frame."""
    for sound in sorted(AMBIENCE):
        if ambience_fades(sound) is None:
            continue
        source_rate, source = read_wav(entries[sound])
        check(source_rate == rate, "%s: the capture's rate %d is not %s's %d" % (name, rate, sound, source_rate))
        envelope = ambience_envelope(sound, rate)
        if not check(len(envelope) <= len(source), "%s: %s is shorter than its fades" % (name, sound)):
            continue
        modelled = source[:len(envelope)] * envelope
        window = int(2 * FRAME_SECONDS * rate)
        start = int((ambience_fades(sound)[0] - 1) * FRAME_SECONDS * rate)
        segment = captured[start:start + len(modelled) + window]
        if not check(len(segment) == len(modelled) + window, "%s: the capture ends before %s does" % (name, sound)):
            continue
        products = np.correlate(segment, modelled, "valid")
        energies = np.sqrt(np.convolve(segment * segment, np.ones(len(modelled)), "valid"))
        scores = products / (np.maximum(energies, 1e-12) * np.linalg.norm(modelled))
        lag = int(np.argmax(scores))
        print("%s: %s at sample %d, correlation %.4f with its fades" % (name, sound, start + lag, scores[lag]))
        check(scores[lag] > 0.95, "%s: %s is not in the capture with its fades (best correlation %.3f)" % (
            name, sound, scores[lag]))


def check_voices(name, out, transcript, work):
    """The capture holds each voice of the plan from the frame in which the transcript writes the
    line the script says just before playing it: speexdec's decoding of the voice (beside the
    staging folder), taken to the capture's rate, correlates above 0.9 with the capture at a lag
    within that frame or the next two."""
    from scipy import signal
    rate, captured = read_wav(os.path.join(out, SOUND_FILE))
    dated = dated_lines(transcript)
    for planned, voice in voice_rows():
        line = voice_line(planned)
        frame = next((at for at, text in dated if line in text), None)
        if not check(frame is not None, "%s: the transcript lacks \"%s\"; no frame for %s" % (name, line, voice)):
            continue
        with open(os.path.join(work, voice + ".ref.wav"), "rb") as f:
            source_rate, source = read_wav(f.read())
        source = signal.resample_poly(source, rate, source_rate)
        window = int(3 * FRAME_SECONDS * rate)
        start = int((frame - 1) * FRAME_SECONDS * rate)
        segment = captured[start:start + len(source) + window]
        if not check(len(segment) == len(source) + window, "%s: the capture ends before %s does" % (name, voice)):
            continue
        products = np.correlate(segment, source, "valid")
        energies = np.sqrt(np.convolve(segment * segment, np.ones(len(source)), "valid"))
        scores = products / (np.maximum(energies, 1e-12) * np.linalg.norm(source))
        lag = int(np.argmax(scores))
        print("%s: %s at sample %d (frame %d + %d samples), correlation %.4f" % (name, voice, start + lag, frame, lag,
                                                                               scores[lag]))
        check(scores[lag] > 0.9, "%s: %s is not in the capture from frame %d (best correlation %.3f)" % (
            name, voice, frame, scores[lag]))


def check_sample(args, work, entries):
    resource_dir = os.path.join(work, "demo") + "/"
    with open(os.path.join(ROOT, "demo", "expected-console.txt")) as f:
        expected = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    references = os.path.join(ROOT, "demo", "reference")
    with_drawing = os.path.isdir(references)
    caption = caption_model(entries) if with_drawing else None
    line_captions = line_caption_model(entries) if with_drawing else None

    runs = [("headless-1", False)]
    if not args.no_xvfb:
        runs.append(("xvfb", True))
    pictures = {}
    captures = {}
    for name, xvfb in runs:
        result, out, transcript = run_game(args, work, name, resource_dir, args.frames, xvfb=xvfb, sound=not xvfb)
        if not xvfb:
            captures[name] = check_chime(name, out, entries["chime.wav"], args.frames)
            if captures[name] is not None:
                check_voices(name, out, transcript, work)
                check_ambience(name, captures[name], read_wav(entries["chime.wav"])[0], entries)
        print("%s: status %d; %s" % (name, result.returncode,
                                     next((l for l in result.stderr.splitlines() if "Frame time" in l), "")))
        check_transcript(name, result, transcript, expected)
        check_line_frames(name, transcript, args.frames)
        check_save(name, work, args.frames)
        pictures[name] = check_shots(name, out)
        check_probes(name, pictures[name], caption, entries, line_captions)
        if with_drawing:
            for frame in SHOTS:
                reference = os.path.join(references, "frame_%04d.png" % frame)
                if check(os.path.exists(reference), "no reference %s" % reference) and frame in pictures[name]:
                    ok, text = compare_images.compare(pictures[name][frame], reference_picture(reference))
                    check(ok, "%s frame %d against its reference: %s" % (name, frame, text))
    check_readme_pictures("headless-1", pictures["headless-1"])
    if not with_drawing:
        print("SKIPPED: the reference comparison and the face and glyph probes: demo/reference/ does not "
              "exist yet (it is committed once mesh and text drawing have landed)")
    # The same frames again: a shorter second headless run proves the pictures repeat (it lasts
    # until the ambience has faded, so its capture holds that too).
    again = SHOTS[:-1]
    faded = [fades[2] + int(fades[3] / FRAME_SECONDS) + 2 for fades in map(ambience_fades, AMBIENCE) if fades]
    frames = min(args.frames, max([again[-1]] + faded))
    # It prints the engine's notes as well, which the plan's "note" rows date.
    result, out, transcript = run_game(args, work, "headless-2", resource_dir, frames, shots=again, sound=True,
                                       notes=True)
    check(result.returncode == 0, "headless-2: the game ended with status %d" % result.returncode)
    check_line_frames("headless-2", transcript, frames, "note")
    first, second = captures.get("headless-1"), check_chime("headless-2", out, entries["chime.wav"], frames)
    if second is not None:
        check_ambience("headless-2", second, read_wav(entries["chime.wav"])[0], entries)
    if first is not None and second is not None:
        check(np.array_equal(first[:len(second)], second), "the two headless runs' sound captures differ")
    for frame in again:
        a, b = pictures["headless-1"].get(frame), shot(out, frame)
        if check(b is not None, "headless-2: no shot of frame %d" % frame) and a is not None:
            check(np.array_equal(a, b), "the two headless runs differ at frame %d" % frame)


if __name__ == "__main__":
    sys.exit(main())
