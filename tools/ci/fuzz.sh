#!/usr/bin/env bash
# Builds and runs the fuzz targets of fuzz/ (libFuzzer, with Debian's clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build folder, build/fuzz, where the engine takes the
# fuzzer's coverage instrumentation too; the main build is untouched. (The test command runs the
# targets the sanitizer build makes over its own engine: ctest -L fuzz in build/test.)
#
#   tools/ci/fuzz.sh                    build unoptimised with edge coverage only, then run every
#                                       target for a second on its seeds
#   tools/ci/fuzz.sh --long SECONDS [NAME...]
#                                       build at -O1 with comparison tracing too, then run each
#                                       target (or the ones named, e.g. MetaStream Zip) for SECONDS
#                                       on its own corpus in build/fuzz/corpus/NAME, which keeps what
#                                       it found for the next run; the last lines give executions
#                                       and coverage
#   tools/ci/fuzz.sh --run NAME SECONDS PROGRAM BUILD_DIR
#                                       one smoke run on a fresh copy of the seeds (ctest's entry)
#
# A crash, a leak, a time-out (an input taking over 10 s) or an allocation past 2 GiB stops the
# target and leaves the input in build/fuzz/artifacts/NAME/ (build/test/fuzz/artifacts/NAME/ for
# the test command's runs); turn each into a test of its own and keep the input in
# tests/data/fuzz/NAME/, which seeds the target from then on.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$here/build/fuzz

# The sample game's built files (tools/demo/build_demo.py with the test build's builder, made once and
# shared by the targets; none when that builder has not been built): prints their folder, whose
# Pack/ holds the archive.
demo_files() {
    local demo=$build/demo-seeds builder=$here/build/test/tools/demo/build_demo/build_demo
    [[ -x $builder ]] || return 0
    mkdir -p "$build"
    (
        flock 9
        if [[ ! -f $demo/manifest.txt ]]; then
            rm -rf "$demo"
            /usr/bin/python3 "$here/tools/demo/build_demo.py" --builder "$builder" --stage "$demo/stage" \
                --pack "$demo/Pack" >/dev/null 2>&1 || rm -rf "$demo"
        fi
    ) 9>"$build/demo-seeds.lock"
    [[ -f $demo/manifest.txt ]] && echo "$demo"
    return 0
}
# Copies the sample's files matching the patterns into folder $1, when there are any.
demo_seeds() { # folder, patterns relative to the demo folder...
    local out=$1 demo pattern file
    shift
    demo=$(demo_files)
    [[ -n $demo ]] || return 0
    for pattern in "$@"; do
        for file in "$demo"/$pattern; do
            [[ -f $file ]] && cp "$file" "$out/demo_${file##*/}"
        done
    done
    return 0
}
# Copies the files matching the patterns (paths, globs allowed) into folder $1, when there are any.
copy_seeds() { # folder, patterns...
    local out=$1 pattern file
    shift
    for pattern in "$@"; do
        for file in $pattern; do
            [[ -f $file ]] && cp "$file" "$out"/
        done
    done
    return 0
}
# The seeds of a target into folder $2: fixtures of tests/data, the sample game's files, for the
# readers without fixture files a few inputs made here, and the inputs fuzzing found
# (tests/data/fuzz/<name>/).
seeds() { # name, folder
    local name=$1 out=$2 data=$here/tests/data
    mkdir -p "$out"
    case $name in
    MetaStream)
        cp "$data"/stream/*.ertm "$data"/stream/*.nibm "$data"/stream/*.scrambled "$data"/container/*.ertm \
            "$data"/prop/*.prop "$out"/
        demo_seeds "$out" 'stage/*.prop' 'stage/*.scene' 'stage/*.d3dmesh' 'stage/*.d3dtx' 'stage/*.font' ;;
    PropertySet) cp "$data"/prop/*.prop "$data"/prop/prefs/*.prop "$out"/
        demo_seeds "$out" 'stage/*.prop' ;;
    Archive) cp "$data"/archive/*.wkarch "$data"/archive/global/*.wkarch "$data"/archive/corrupt/*.wkarch "$out"/
        demo_seeds "$out" 'Pack/*.wkarch' ;;
    Zip) cp "$data"/zip/*.zip "$out"/ ;;
    SymbolTable)
        # count, then per name a 64-bit hash and a 32-bit count; then bits to decode
        printf '\003\0\0\0AAAAAAAA\005\0\0\0BBBBBBBB\002\0\0\0CCCCCCCC\002\0\0\0\245\132' >"$out/three"
        printf '\002\0\0\0AAAAAAAA\001\0\0\0AAAAAAAA\001\0\0\0' >"$out/twice"
        printf '\001\0\0\0AAAAAAAA\377\377\377\377' >"$out/one" ;;
    BitBuffer)
        printf '\004\007\0\0\0\001\005\040\003\377\000\252\125\001\002\003\004\005' >"$out/fields"
        printf '\000\0\0\0\0abcdefgh' >"$out/plain" ;;
    FromString)
        for t in 12 -3.5 true 0 '1, 2, 3' '0.5 0.25 1' 'name.prop' '' '4294967295' '[1,2]' 'a b c d e f g'; do
            printf '%s' "$t" >"$out/$(printf '%s' "$t" | md5sum | cut -c1-8)"
        done ;;
    EffectBinary) cp "$data"/effect/*.zqfxb "$out"/
        demo_seeds "$out" 'stage/*.zqfxb' ;;
    Font) cp "$data"/font/*.font "$out"/
        demo_seeds "$out" 'stage/*.font' ;;
    Octree) cp "$data"/packed/octree_*.stream "$data"/packed/bad_octree_*.stream "$out"/ ;;
    PackedStreams)
        # kind, 16-bit count, then what follows a buffer's members in the fixture streams
        local seed kind count skip
        for seed in normals:0:9:109 weights:1:8:109 uvs:2:7:109 uv_single:2:1:109 indices:3:4:106 \
            index_wrap:3:133:106 index_wide:3:4:106; do
            IFS=: read -r name kind count skip <<<"$seed"
            { printf "\\$(printf '%03o' "$kind")\\$(printf '%03o' $((count & 255)))\\$(printf '%03o' $((count >> 8)))"
              tail -c +"$skip" "$data/packed/$name.stream"; } >"$out/$name"
        done ;;
    Texture) cp "$data"/texture/d3dtx/*.d3dtx "$out"/
        demo_seeds "$out" 'stage/*.d3dtx' ;;
    Mesh) cp "$data"/mesh/*.d3dmesh "$out"/
        demo_seeds "$out" 'stage/*.d3dmesh' ;;
    Scene) cp "$data"/scene/*.scene "$out"/
        demo_seeds "$out" 'stage/*.scene' ;;
    InputMap) cp "$data"/imap/*.imap "$out"/ ;;
    WalkBoxes) cp "$data"/wbox/*.wbox "$out"/ ;;
    Language) cp "$data"/language/*.landb "$data"/language/*.llm "$out"/ ;;
    LanguageDatabase) cp "$data"/language/*.langdb "$out"/ ;;
    ActingCommand)
        # command texts as dialog lines carry them, delimiters only, and bytes above 127
        printf 's 2.5' >"$out/silent"
        printf 'Mister Smith look at Max' >"$out/phrase"
        printf 'very happy' >"$out/modifier"
        printf ', , ,,  ,' >"$out/delimiters"
        printf 'pause 3 immediately alias 12 stop act slightly' >"$out/keywords"
        printf '\200\377 \300,\351 0x1p4 1e999 nan -0.0' >"$out/high_bytes" ;;
    StyleGuide) cp "$data"/acting/*.style "$data"/acting/*.sgm "$out"/ ;;
    Dlg) cp "$data"/dialog/*.dlog "$data"/dialog/*.dss "$out"/ ;;
    SaveGame) cp "$data"/save/*.save "$out"/ ;;
    DialogResource) cp "$data"/dlg/*.dlg "$data"/dlg/*.aam "$out"/
        demo_seeds "$out" 'stage/*.dlg' 'stage/*.aam' ;;
    Animation) cp "$data"/anm/*.anm "$data"/anm/*.wkarch "$out"/ ;;
    Skeleton) cp "$data"/skl/*.skl "$out"/ ;;
    PhonemeTable) cp "$data"/ptable/*.ptable "$out"/ ;;
    Chore) cp "$data"/chore/*.chore "$out"/ ;;
    SoundData) copy_seeds "$out" "$data/voice/*.vox" "$data/voice/*.aud" "$data/audio/*" ;;
    Lua) copy_seeds "$out" "$data/lua/*.lua" "$data/lua_compat/*.lua" "$data/lifecycle/*.lua"
        local script
        for script in "$here"/demo/src/scripts/*.lua; do cp "$script" "$out/demo_${script##*/}"; done ;;
    LauncherRequest)
        # one request a line, as pages write them into the bridge property
        printf 'command=is_online\ncommand=launch\n' >"$out/commands"
        printf 'lua=return%%201,%%202,%%20%s\n' "'q\"b' .. string.char(10)" >"$out/lua_results"
        printf 'lua=print(%%22x%%22)\nlua=\nlua=local%%20t={}%%20for%%20i=1,10%%20do%%20t[i]=i%%20end%%20return%%20#t\n' >"$out/lua_text"
        printf 'nav=second.html\nnav=../outside.html\nnav=missing.html\nnav=c:page\n' >"$out/nav"
        printf 'browse=https://example.org/a?b=c\nbrowse=file:///etc/passwd\nmailto=mailto:a b@example.org\nmailto=x\n' \
            >"$out/urls"
        printf 'no request\n=value\ncommand\nlua=\033Lua\n' >"$out/odd" ;;
    *) echo "fuzz.sh: no seeds for $name" >&2; return 1 ;;
    esac
    # What fuzzing found, kept as regression cases (tests/data/fuzz/README.md)
    copy_seeds "$out" "$data/fuzz/$name/*"
}

# Runs one target: program, corpus folder, seconds, extra libFuzzer options.
run() { # name, program, corpus, seconds, options...
    local name=$1 program=$2 corpus=$3 seconds=$4
    shift 4
    mkdir -p "$build/artifacts/$name"
    # stderr carries the engine's console; libFuzzer and the sanitizers keep their own output.
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
        -artifact_prefix="$build/artifacts/$name/" "$@" "$corpus"
}

configure_and_build() { # optimisation flags of the engine and targets, its coverage instrumentation
    command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is missing (tools/ci/install-deps.sh)" >&2; exit 1; }
    # The Lua source the test build unpacked serves here too (no second download).
    local lua=()
    [[ -d $here/build/test/_lua ]] && lua=(-DZQ_LUA_CACHE="$here/build/test/_lua")
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DZQ_BUILD_FUZZ=ON -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=OFF -DZQ_FUZZ_OPT_FLAGS="$1" \
        -DZQ_FUZZ_COVERAGE_FLAGS="$2" ${ZQ_WERROR:+-DZQ_WERROR="$ZQ_WERROR"} "${lua[@]}" >/dev/null
    cmake --build "$build" -j "${ZQ_JOBS:-$(nproc)}" --target zq_fuzz
}

case ${1:-} in
--run)
    name=$2 seconds=$3 program=$4 build=$5
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    seeds "$name" "$corpus"
    run "$name" "$program" "$corpus" "$seconds"
    ;;
--long)
    seconds=$2
    shift 2
    configure_and_build -O1 -fsanitize=fuzzer-no-link
    names=("$@")
    if [[ ${#names[@]} -eq 0 ]]; then
        for p in "$build"/fuzz/fuzz_*; do names+=("${p##*/fuzz_}"); done
    fi
    for name in "${names[@]}"; do
        corpus=$build/corpus/$name
        [[ -d $corpus ]] || seeds "$name" "$corpus"
        echo "== $name: $seconds s on $corpus"
        run "$name" "$build/fuzz/fuzz_$name" "$corpus" "$seconds" -print_final_stats=1 2>&1 |
            grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' || true
    done
    ;;
"")
    configure_and_build -O0 -fsanitize-coverage=inline-8bit-counters,indirect-calls,pc-table
    ctest --test-dir "$build" --output-on-failure -j "${ZQ_JOBS:-$(nproc)}"
    ;;
*)
    sed -n '2,21p' "$0"
    exit 2
    ;;
esac
