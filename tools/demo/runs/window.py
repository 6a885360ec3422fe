"""window: under Xvfb, the README's own command, `bash tools/run_demo.sh` with no options (on the
programs of this build: ZQ_DEMO_GAME and ZQ_DEMO_BUILDER), on a new user folder: a window opens (a
first start asks for full screen), the game runs until xdotool sends Control-Q, and the program ends
with status 0, without a sanitizer report."""

import os
import subprocess

from runs.common import FIND_WINDOW, FRAME_TIMES, RUN_DEMO, check, crashes, game_environment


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
