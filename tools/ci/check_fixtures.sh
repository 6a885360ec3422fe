#!/usr/bin/env bash
# Runs every fixture generator in tools/fixtures/ into a temporary folder and compares what it makes,
# byte for byte, with what is committed, so a generator and its fixtures cannot drift apart.
# Each file that differs, is committed but no longer generated, or is generated but not
# committed is printed; any of them, or a generator that fails, makes the exit status 1.
#
# Needs python3 with a reference Blowfish (python3-cryptography or pycryptodome), Info-ZIP zip,
# and for the textures and fonts python3-numpy, python3-pil, ImageMagick and fonts-dejavu-core;
# run as root or with fakeroot installed (see make_zip_fixtures.sh).
#
# Usage: tools/ci/check_fixtures.sh        (PYTHON names another interpreter than python3)
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
# Debian's interpreter has every package tools/ci/install-deps.sh installs, and starts at once; a
# version manager's shim in front of it on PATH costs about a second a start.
python=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3)}
export PYTHON=$python
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C

status=0
report() {
    echo "check_fixtures: $*"
    status=1
}

# Runs a generator, keeping what it prints in $work/<name>.out and .err; on failure both are
# shown.
generate() { # name, then the command
    local name=$1
    shift
    if ! "$@" > "$work/$name.out" 2> "$work/$name.err"; then
        cat "$work/$name.out" "$work/$name.err"
        report "$name failed"
        return 1
    fi
}

# Every file under the generated folder against the committed folder, both ways (one diff for
# the folder: a process per file costs more than the generators).
compare_folder() { # generated folder, committed folder relative to the tree
    local generated=$1 committed=$here/$2 line path
    while IFS= read -r line; do
        case $line in
        "Only in $generated"*)
            path=${line#"Only in $generated"}
            report "generated but not committed: $2${path%%: *}/${path#*: }"
            ;;
        "Only in $committed"*)
            path=${line#"Only in $committed"}
            report "committed but not generated: $2${path%%: *}/${path#*: }"
            ;;
        "Files $generated/"*" differ")
            path=${line#"Files $generated/"}
            report "differs: $2/${path%% and *}"
            ;;
        *) report "$line" ;;
        esac
    done < <(diff -rq "$generated" "$committed" 2>&1)
}

# Text a generator prints that is pasted into a source file: it must be there verbatim.
compare_block() { # generated text file, committed file relative to the tree
    if ! "$python" -c 'import sys; sys.exit(open(sys.argv[1], "rb").read() not in open(sys.argv[2], "rb").read())' \
        "$1" "$here/$2"; then
        report "differs: $2 (does not hold the generated block verbatim)"
    fi
}

for kind in stream container prop archive scene imap acting dlg word; do
    if generate "make_${kind}_fixtures.py" "$python" "$here/tools/fixtures/make_${kind}_fixtures.py" "$work/$kind"; then
        compare_folder "$work/$kind" "tests/data/$kind"
    fi
done

if generate make_effect_fixtures.py "$python" "$here/tools/fixtures/make_effect_fixtures.py" "$work/effect"; then
    compare_folder "$work/effect" tests/data/effect
fi

if generate make_anim_value_fixtures.py "$python" "$here/tools/fixtures/make_anim_value_fixtures.py" "$work/anim_values"; then
    compare_folder "$work/anim_values" tests/data/anim_values
fi

if generate type_name_model.py "$python" "$here/tools/fixtures/type_name_model.py" "$work/meta"; then
    compare_folder "$work/meta" tests/data/meta
fi

if generate make_zip_fixtures.sh bash "$here/tools/fixtures/make_zip_fixtures.sh" "$work/zip"; then
    compare_folder "$work/zip" tests/data/zip
fi

# The sound fixtures: sox, flac, lame, oggenc, speexenc and speexdec from Debian.
if generate make_audio_fixtures.sh bash "$here/tools/fixtures/make_audio_fixtures.sh" "$work/audio"; then
    compare_folder "$work/audio" tests/data/audio
fi
if generate make_voice_fixtures.py "$python" "$here/tools/fixtures/make_voice_fixtures.py" "$work/voice"; then
    compare_folder "$work/voice" tests/data/voice
fi

if generate make_lua_fixtures.py "$python" "$here/tools/fixtures/make_lua_fixtures.py" "$work/lenc"; then
    compare_folder "$work/lenc" tests/data/lenc
fi
if generate lua_number_golden "$python" "$here/tools/fixtures/lua_number_model.py"; then
    compare_block "$work/lua_number_golden.out" tests/scripting/LuaNumberTest.cpp
fi

if generate script_math_golden "$python" "$here/tools/fixtures/script_math_model.py"; then
    compare_block "$work/script_math_golden.out" tests/script_api/MathFunctionsTest.cpp
fi
if generate script_resource_golden "$python" "$here/tools/fixtures/script_resource_model.py"; then
    compare_block "$work/script_resource_golden.out" tests/script_api/LuaResourceTest.cpp
fi
if generate script_agent_golden "$python" "$here/tools/fixtures/script_agent_model.py"; then
    compare_block "$work/script_agent_golden.out" tests/script_api/LuaAgentTransformTest.cpp
fi

if generate script_camera_golden "$python" "$here/tools/fixtures/script_camera_model.py"; then
    compare_block "$work/script_camera_golden.out" tests/script_api/GLCameraCursorTest.cpp
fi
if generate script_walking_golden "$python" "$here/tools/fixtures/script_camera_model.py" --walking; then
    compare_block "$work/script_walking_golden.out" tests/script_api/LuaWalkPathTest.cpp
fi

if generate render_state_golden "$python" "$here/tools/fixtures/render_model.py" --state; then
    compare_block "$work/render_state_golden.out" tests/render/StateBlockTest.cpp
fi
if generate render_pixel_golden "$python" "$here/tools/fixtures/render_model.py"; then
    compare_block "$work/render_pixel_golden.out" tests/render/GLPixelTest.cpp
fi

# The texture generators need numpy, Pillow and ImageMagick from Debian: when the first python has
# no numpy or Pillow, Debian's own is used.
texture_python=$python
if ! "$texture_python" -c 'import numpy, PIL' 2> /dev/null && [[ -x /usr/bin/python3 ]]; then
    texture_python=/usr/bin/python3
fi
if generate make_dds_fixtures.py "$texture_python" "$here/tools/fixtures/make_dds_fixtures.py" "$work/texture/dds"; then
    compare_folder "$work/texture/dds" tests/data/texture/dds
    if generate make_d3dtx_fixtures.py "$python" "$here/tools/fixtures/make_d3dtx_fixtures.py" "$work/texture/dds" \
        "$work/texture/d3dtx"; then
        compare_folder "$work/texture/d3dtx" tests/data/texture/d3dtx
    fi
fi
if generate made_texture_model.py "$texture_python" "$here/tools/fixtures/made_texture_model.py" "$work/texture/made"; then
    compare_folder "$work/texture/made" tests/data/texture/made
fi
if generate texture_pixels_model.py "$texture_python" "$here/tools/fixtures/texture_pixels_model.py" \
    "$work/texture/pixels"; then
    compare_folder "$work/texture/pixels" tests/data/texture/pixels
fi
if generate make_packed_fixtures.py "$texture_python" "$here/tools/fixtures/make_packed_fixtures.py" "$work/packed"; then
    compare_folder "$work/packed" tests/data/packed
fi

if generate make_font_fixtures.py "$texture_python" "$here/tools/fixtures/make_font_fixtures.py" "$work/font"; then
    compare_folder "$work/font" tests/data/font
fi

if generate text_draw_model.py "$texture_python" "$here/tools/fixtures/text_draw_model.py" "$work/text_draw"; then
    compare_folder "$work/text_draw" tests/data/text_draw
fi

if generate text_layout_model "$texture_python" "$here/tools/fixtures/text_layout_model.py"; then
    compare_block "$work/text_layout_model.out" tests/text/TextLayoutTest.cpp
fi

if generate make_mesh_fixtures.py "$texture_python" "$here/tools/fixtures/make_mesh_fixtures.py" "$work/mesh"; then
    compare_folder "$work/mesh" tests/data/mesh
fi
if generate script_shader_golden "$texture_python" "$here/tools/fixtures/script_shader_model.py"; then
    compare_block "$work/script_shader_golden.out" tests/script_api/GLShaderFunctionsTest.cpp
fi
if generate mesh_draw_model.py "$python" "$here/tools/fixtures/mesh_draw_model.py" "$work/mesh_draw"; then
    compare_folder "$work/mesh_draw" tests/data/mesh_draw
fi
if generate skinned_arm_model.py "$texture_python" "$here/tools/fixtures/skinned_arm_model.py" "$work/skinned_arm"; then
    compare_folder "$work/skinned_arm" tests/data/skinned_arm
fi
if generate shadow_picture_model.py "$texture_python" "$here/tools/fixtures/shadow_picture_model.py" \
    "$work/shadow_picture"; then
    compare_folder "$work/shadow_picture" tests/data/shadow_picture
fi

if generate curve_golden "$texture_python" "$here/tools/fixtures/curve_model.py"; then
    compare_block "$work/curve_golden.out" tests/animated_values/CurveTest.cpp
fi

if generate mixer_model.py "$texture_python" "$here/tools/fixtures/mixer_model.py" "$work/mixers"; then
    compare_folder "$work/mixers" tests/data/mixers
fi

if generate key_track_model.py "$texture_python" "$here/tools/fixtures/key_track_model.py" "$work/key_tracks"; then
    compare_folder "$work/key_tracks" tests/data/key_tracks
fi

# The packed animation tracks: the key-time cases and the tracks' own, in one folder.
if generate anm_time.py "$texture_python" "$here/tools/fixtures/anm_time.py" "$work/anm_tracks" &&
    generate anm_tracks.py "$texture_python" "$here/tools/fixtures/anm_tracks.py" "$work/anm_tracks"; then
    compare_folder "$work/anm_tracks" tests/data/anm_tracks
fi

if generate make_anm_fixtures.py "$texture_python" "$here/tools/fixtures/make_anm_fixtures.py" "$work/anm" &&
    generate make_anm_pose_fixtures.py "$texture_python" "$here/tools/fixtures/make_anm_pose_fixtures.py" "$work/anm"; then
    compare_folder "$work/anm" tests/data/anm
fi

if generate anm_vertex.py "$texture_python" "$here/tools/fixtures/anm_vertex.py" "$work/anm_vertex"; then
    compare_folder "$work/anm_vertex" tests/data/anm_vertex
fi

if generate render_utility_golden "$texture_python" "$here/tools/fixtures/render_utility_model.py"; then
    compare_block "$work/render_utility_golden.out" tests/scene/GLRenderUtilityTest.cpp
fi

if generate blowfish_golden "$python" "$here/tools/fixtures/blowfish_model.py"; then
    compare_block "$work/blowfish_golden.out" tests/resources/BlowfishTest.cpp
fi
if generate blowfish_tables "$python" "$here/tools/fixtures/blowfish_model.py" --tables; then
    compare_block "$work/blowfish_tables.out" GameEngine/resources/archive/Blowfish.cpp
fi

if generate light_search_golden "$texture_python" "$here/tools/fixtures/light_model.py" --search; then
    compare_block "$work/light_search_golden.out" tests/scene/LightGroupTest.cpp
fi
if generate lights_set_golden "$texture_python" "$here/tools/fixtures/light_model.py" --set; then
    compare_block "$work/lights_set_golden.out" tests/scene/LightsSetTest.cpp
fi
if generate shadow_hash_golden "$python" "$here/tools/fixtures/shadow_model.py" --hash; then
    compare_block "$work/shadow_hash_golden.out" tests/scene/ShadowsSetTest.cpp
fi
if generate selection_box_golden "$python" "$here/tools/fixtures/shadow_model.py" --selection; then
    compare_block "$work/selection_box_golden.out" tests/mesh/GLMeshSelectionBoxTest.cpp
fi
# The walk-box files, the float32 rebuild model and the shortest walks share one folder; the
# shortest walks need shapely and networkx (Debian's python when the first one has them not).
walk_python=$python
if ! "$walk_python" -c 'import shapely, networkx' 2> /dev/null && [[ -x /usr/bin/python3 ]]; then
    walk_python=/usr/bin/python3
fi
if generate make_wbox_fixtures.py "$python" "$here/tools/fixtures/make_wbox_fixtures.py" "$work/wbox" &&
    generate walkbox_model.py "$python" "$here/tools/fixtures/walkbox_model.py" "$work/wbox" &&
    generate walkbox_shortest.py "$walk_python" "$here/tools/fixtures/walkbox_shortest.py" "$work/wbox"; then
    compare_folder "$work/wbox" tests/data/wbox
fi

if generate make_language_fixtures.py "$python" "$here/tools/fixtures/make_language_fixtures.py" "$work/language"; then
    compare_folder "$work/language" tests/data/language
fi

if generate markup_model.py "$python" "$here/tools/fixtures/markup_model.py" "$work/markup"; then
    compare_folder "$work/markup" tests/data/markup
fi

if generate timed_text_golden "$python" "$here/tools/fixtures/timed_text_model.py"; then
    compare_block "$work/timed_text_golden.out" tests/dlg/TimedTextTest.cpp
fi

if generate make_dlog_fixtures.py "$python" "$here/tools/fixtures/make_dlog_fixtures.py" "$work/dialog"; then
    compare_folder "$work/dialog" tests/data/dialog
fi

if generate make_save_fixtures.py "$python" "$here/tools/fixtures/make_save_fixtures.py" "$work/save"; then
    compare_folder "$work/save" tests/data/save
fi

if generate make_rules_fixtures.py "$python" "$here/tools/fixtures/make_rules_fixtures.py" "$work/rules"; then
    compare_folder "$work/rules" tests/data/rules
fi

if generate make_skl_fixtures.py "$python" "$here/tools/fixtures/make_skl_fixtures.py" "$work/skl"; then
    compare_folder "$work/skl" tests/data/skl
fi

if generate lookat_model.py "$python" "$here/tools/fixtures/lookat_model.py" "$work/lookat"; then
    compare_folder "$work/lookat" tests/data/lookat
fi
if generate make_ptable_fixtures.py "$python" "$here/tools/fixtures/make_ptable_fixtures.py" "$work/ptable"; then
    compare_folder "$work/ptable" tests/data/ptable
fi
if generate ik_target_model.py "$python" "$here/tools/fixtures/ik_target_model.py" "$work/ik"; then
    compare_folder "$work/ik" tests/data/ik
fi
# The chore generator builds on the animation generator, which needs numpy.
if generate make_chore_fixtures.py "$texture_python" "$here/tools/fixtures/make_chore_fixtures.py" "$work/chore"; then
    compare_folder "$work/chore" tests/data/chore
fi

# Walks on the walk boxes (float32 in plain python) and ballistic moves (numpy) share one folder.
if generate walk_model.py "$python" "$here/tools/fixtures/walk_model.py" "$work/walking" &&
    generate ballistic_model.py "$texture_python" "$here/tools/fixtures/ballistic_model.py" "$work/walking"; then
    compare_folder "$work/walking" tests/data/walking
fi

# Idle fades frame by frame (float32 in plain python).
if generate idle_fade_model.py "$python" "$here/tools/fixtures/idle_fade_model.py" "$work/idle"; then
    compare_folder "$work/idle" tests/data/idle
fi

[[ $status -eq 0 ]] && echo "check_fixtures: every fixture matches its generator"
exit $status
