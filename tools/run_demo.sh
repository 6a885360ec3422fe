#!/usr/bin/env bash
# Builds the engine (a release build in build/demo) and the sample's pack, then starts the game on
# demo/: in a window, or headless on SDL2's offscreen driver when neither DISPLAY nor
# WAYLAND_DISPLAY is set. Arguments go to the game (--help lists them; what the game would refuse
# with status 64 is refused first, before the build; an --out or --sound path that cannot be
# written is left to the game, which refuses it with 73 as it starts), e.g.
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
                     say (storing nothing of it), then quit
  --shots a,b,c      write the back buffer of those frames (counted from 1) as frame_NNNN.png
                     (needs --out; with --frames, none past the last frame)
  --out DIR          where the shots and console.txt go (the folder is made when missing)
  --sound FILE       play on the loopback sound device and write what it plays to this WAV file
  --mark-frames      write "-- frame N" to the console as each frame starts
  --console-level N  print console lines up to level N (default 0; 1 adds the engine's notes)
  --help             print this and exit

The other arguments are the engine's start-up command, which runs once the engine has started;
the game then runs as without one (the options above apply; an interrupt, SIGTERM or a hang-up
quits):
  Run                         nothing more
  LoadScript <script>         the first frame runs this script in place of _boot.lua
  SetLanguageDatabase <name>  the game's language database becomes <name>.langdb, when the
                              game has it (a preference, kept for the next start)

Paths are taken from the folder the script was started in; one that starts with "-" is refused
(write ./-x). The arguments are read in order: --help after a refused option is not reached, and
right after an option that takes a value it is that value. In the window, Control-F leaves full
screen and goes back, and Control-Q or Control-W quits. Options or a start-up command the game
would refuse are refused at once (status 64), before anything is installed, built or packed; an
--out or --sound path that cannot be written is refused by the game as it starts (status 73).
EOF
}

# The game's own reading of its arguments, made here before the install check, the build and the
# pack: in order, so that --help after a refused option is never reached and --help as an option's
# value is that value, and the start-up command split into words as the game splits it; the same
# line on the standard error and the same status, 64, for a refusal (Linux_Game/ShellRunOptions.cpp,
# and the start-up commands' check, GameEngine/lifecycle/GameEngineCommand.cpp, over the engine's
# StringUtils::Tokenize; demo.options runs both). Whether a path can be written is the game's to
# find out as it starts: the file system may answer otherwise once the build is done.
help_seen=0

# Once --help is read, the game stops reading at the next refusal and prints the help.
refuse() {
    if (( help_seen )); then
        usage
        exit 0
    fi
    printf '%s\n' "$1" >&2
    exit 64
}

positive() {
    [[ "$1" =~ ^[0-9]{1,9}$ ]] && (( 10#$1 > 0 ))
}

# The game's split of its command line into words, byte by byte, into the array tokens: words are
# separated by blanks, tabs, line feeds and carriage returns; "..." or '...' is one word without its
# quotes and without the separators at its ends (an empty one counts between double quotes only),
# and its closing quote ends it even inside a word; a quote that is never closed takes the rest of
# the line, the quote included; a quote inside a word is part of it.
split_command_line() {
    local LC_ALL=C
    local text=$1 separators=$' \t\n\r' word quote
    tokens=()
    while [[ -n "$text" ]]; do
        case "${text:0:1}" in
            [$' \t\n\r'])
                text=${text:1}
                continue
                ;;
            \" | \')
                quote=${text:0:1}
                if [[ "${text:1}" != *"$quote"* ]]; then
                    trim_separators "$text"
                    [[ -z "$word" ]] || tokens+=("$word")
                    return 0
                fi
                text=${text:1}
                trim_separators "${text%%"$quote"*}"
                text=${text#*"$quote"}
                [[ -z "$word" && "$quote" == \' ]] || tokens+=("$word")
                continue
                ;;
        esac
        word=${text%%["$separators"]*}
        tokens+=("$word")
        text=${text:${#word}}
    done
}

# Its argument without the separators at its ends, into word.
trim_separators() {
    local LC_ALL=C
    word=$1
    while [[ "$word" == [$' \t\n\r']* ]]; do
        word=${word:1}
    done
    while [[ "$word" == *[$' \t\n\r'] ]]; do
        word=${word:0:${#word}-1}
    done
}

check_arguments() {
    local frames=0 shots=0 last_shot=0 out="" words=() tokens=() arg value part rest
    while (( $# > 0 )); do
        arg=$1
        shift
        case "$arg" in
            --help | -h)
                help_seen=1
                continue
                ;;
            --mark-frames) continue ;;
            --frames | --shots | --out | --sound | --console-level) ;;
            --*) refuse "Unknown option $arg (--help lists the options)" ;;
            *)
                words+=("$arg")
                continue
                ;;
        esac
        (( $# > 0 )) || refuse "$arg needs a value"
        value=$1
        shift
        case "$arg" in
            --frames)
                positive "$value" || refuse "--frames needs a positive number, not \"$value\""
                frames=$((10#$value))
                ;;
            --shots)
                rest=$value
                while true; do
                    part=${rest%%,*}
                    positive "$part" || refuse "--shots needs frame numbers from 1, separated by commas, not \"$value\""
                    shots=1
                    if (( 10#$part > last_shot )); then
                        last_shot=$((10#$part))
                    fi
                    [[ "$rest" == *,* ]] || break
                    rest=${rest#*,}
                done
                ;;
            --console-level)
                [[ "$value" == 0 ]] || positive "$value" || refuse "--console-level needs a number from 0, not \"$value\""
                ;;
            *)
                [[ -n "$value" ]] || refuse "$arg needs a path"
                [[ "$value" != -* ]] || refuse "$arg needs a path, not \"$value\" (write \"./$value\" for a path of that name)"
                [[ "$arg" != --out ]] || out=$value
                ;;
        esac
    done
    if (( help_seen )); then
        usage
        exit 0
    fi
    if (( shots )) && [[ -z "$out" ]]; then
        refuse "--shots needs --out"
    fi
    if (( frames > 0 && last_shot > frames )); then
        refuse "--shots: frame $last_shot lies past the last frame ($frames)"
    fi
    # The game joins these arguments into one command line with single blanks and splits it again.
    local line=""
    for arg in "${words[@]}"; do
        [[ -z "$line" ]] || line+=" "
        line+=$arg
    done
    split_command_line "$line"
    (( ${#tokens[@]} > 0 )) || return 0
    case "${tokens[0]}" in
        Run) ;;
        LoadScript | SetLanguageDatabase)
            if (( ${#tokens[@]} < 2 )); then
                local argument="<script>"
                [[ "${tokens[0]}" == LoadScript ]] || argument="<name>"
                refuse "Start-up command \"${tokens[0]}\" needs an argument: ${tokens[0]} $argument"
            fi
            ;;
        *)
            # The game names the word as it took it, its forward slashes turned into back slashes.
            refuse "Unknown start-up command \"${tokens[0]//\//\\}\" (the commands are Run, LoadScript <script> or SetLanguageDatabase <name>)"
            ;;
    esac
}

check_arguments "$@"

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
