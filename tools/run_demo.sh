#!/usr/bin/env bash
# Builds the engine (a release build in build/demo) and the sample's pack, then starts the game on
# demo/: in a window, or headless on SDL2's offscreen driver when neither DISPLAY nor
# WAYLAND_DISPLAY is set. Arguments go to the game, e.g.
#   bash tools/run_demo.sh --frames 120 --shots 2,60,120 --out /tmp/demo-run
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ci/install-deps.sh
build=${ZQ_DEMO_BUILD:-build/demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZQ_SANITIZE=OFF -DZQ_BUILD_TESTS=OFF \
      -DZQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target zqgame build_demo
/usr/bin/python3 tools/demo/build_demo.py --builder "$build/tools/demo/build_demo/build_demo" --stage "$build/stage"
export ZQ_RESOURCE_DIR="$PWD/demo/"
exec "$build/Linux_Game/zqgame" "$@"
