#!/usr/bin/env bash
# Builds the engine (a release build in build/demo) and the sample's pack, then starts the game on
# demo/: in a window, or headless on SDL2's offscreen driver when neither DISPLAY nor
# WAYLAND_DISPLAY is set. Arguments go to the game (--help lists them), e.g.
#   bash tools/run_demo.sh --frames 120 --shots 2,60,120 --out /tmp/demo-run
# The tests run it on programs they built already: ZQ_DEMO_GAME (the game program) and
# ZQ_DEMO_BUILDER (the pack builder) skip the build, and ZQ_RESOURCE_DIR names the game folder
# whose Pack/ gets the pack (default demo/).
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: bash tools/run_demo.sh [options] [start-up command...]
Installs what is missing, makes a release build in build/demo (ZQ_DEMO_BUILD names another
folder), builds the sample's pack (demo/Pack/demo.wkarch) and starts the game program zqgame on
demo/: in a window, or headless when there is no display. The arguments go to the game.

The game's options:
  --frames N         run N frames on a fixed 1/60 s step, in a window whatever the preferences
                     say, then quit
  --shots a,b,c      write the back buffer of those frames (counted from 1) as frame_NNNN.png
                     (needs --out; with --frames, none past the last frame)
  --out DIR          where the shots and console.txt go (the folder is made when missing)
  --sound FILE       play on the loopback sound device and write what it plays to this WAV file
  --mark-frames      write "-- frame N" to the console as each frame starts
  --console-level N  print console lines up to level N (default 0; 1 adds the engine's notes)
  --help             print this and exit

Paths are taken from the folder the script was started in. In the window, Control-F leaves full
screen and Control-Q or Control-W quits.
EOF
}

for arg in "$@"; do
    if [[ "$arg" == --help || "$arg" == -h ]]; then
        usage
        exit 0
    fi
done

start=$PWD
cd "$(dirname "$0")/.."
root=$PWD
# The game takes paths from the folder it starts in: the caller's, not the tree's.
resources=${ZQ_RESOURCE_DIR:-$root/demo/}
[[ "$resources" == /* ]] || resources="$start/$resources"
if [[ -n "${ZQ_DEMO_GAME:-}" ]]; then
    game=$ZQ_DEMO_GAME
    builder=${ZQ_DEMO_BUILDER:?ZQ_DEMO_GAME needs ZQ_DEMO_BUILDER}
    [[ "$game" == /* ]] || game="$start/$game"
    [[ "$builder" == /* ]] || builder="$start/$builder"
    stage=$(dirname "$resources")/demo-stage
else
    bash tools/ci/install-deps.sh
    build=${ZQ_DEMO_BUILD:-build/demo}
    # g++'s release build (the default compiler of a build without sanitizers); the test command
    # (tools/test.sh) builds this same configuration in build/release and plays the sample on it.
    [[ "$build" == /* ]] || build="$root/$build"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZQ_SANITIZE=OFF -DZQ_BUILD_TESTS=OFF \
          -DZQ_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target zqgame build_demo
    game=$build/Linux_Game/zqgame
    builder=$build/tools/demo/build_demo/build_demo
    stage=$build/stage
fi
/usr/bin/python3 tools/demo/build_demo.py --builder "$builder" --stage "$stage" --pack "$resources/Pack"
export ZQ_RESOURCE_DIR="$resources"
cd "$start"
exec "$game" "$@"
