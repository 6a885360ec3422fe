"""shutdown: one run per row of SHUTDOWN: the game stops while a script thread waits on a walk or on a
chore (in a loop); no line of the scripts follows the last frame but the boot script's shutdown
callback's, written once, and the sanitizer build reports nothing (no chore or sound started on a
world being torn down)."""

import concurrent.futures
import os
import re
import shutil
import subprocess

from runs.common import check, crashes, demo, game_environment

SCRIPT_LINE = re.compile(r"^(Demo|Boot|Loop): ")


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
