#!/usr/bin/env bash
# Lua 5.1.5 for the engine: Debian's source package lua5.1, unpacked and patched with
# tools/lua/zq-lua-5.1.5.patch.  Nothing of Lua is committed but the patch.
#
#   lua_source.sh enable-deb-src    (root) adds a deb-src entry made from the machine's own
#                                   Debian apt sources, when apt cannot fetch sources yet,
#                                   and refreshes the package lists
#   lua_source.sh fetch <folder>    unpacks the patched source into <folder>/lua-5.1.5; the
#                                   downloaded package stays in <folder>/download, and a
#                                   second run with the same patch does nothing
#
# The build (cmake/ZqLua.cmake) runs "fetch"; tools/ci/install-deps.sh runs "enable-deb-src".
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
patch_file=$here/zq-lua-5.1.5.patch
package=lua5.1
debsrc_file=/etc/apt/sources.list.d/zq-deb-src.sources

fail() {
    echo "lua_source.sh: $*" >&2
    exit 1
}

can_fetch_sources() {
    apt-get source --print-uris "$package" > /dev/null 2>&1
}

# Prints deb-src stanzas made from the Debian entries apt already uses: the deb822 file
# Debian 12 installs, else the one-line entries of sources.list.
derive_deb_src() {
    local deb822=/etc/apt/sources.list.d/debian.sources
    if [[ -f $deb822 ]]; then
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
             }' "$deb822"
        return
    fi
    if [[ -f /etc/apt/sources.list ]]; then
        # One-line entries become one stanza each.
        awk '$1 == "deb" {
                 i = 2; opts = ""
                 if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
                 printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
                 for (j = i + 2; j <= NF; j++) printf " %s", $j
                 printf "\n"
                 if (opts ~ /signed-by=/) { match(opts, /signed-by=[^] ]*/); printf "Signed-By: %s\n", substr(opts, RSTART + 10, RLENGTH - 10) }
                 printf "\n"
             }' /etc/apt/sources.list
    fi
}

enable_deb_src() {
    if can_fetch_sources; then
        return 0
    fi
    [[ $(id -u) -eq 0 ]] || fail "run as root (or through tools/ci/install-deps.sh) to add a deb-src entry"
    local stanzas
    stanzas=$(derive_deb_src)
    [[ -n $stanzas ]] || fail "no Debian apt source found to derive a deb-src entry from"
    printf '# Made by tools/lua/lua_source.sh from the Debian entries beside it.\n%s\n' "$stanzas" > "$debsrc_file"
    echo "lua_source.sh: added $debsrc_file; refreshing the package lists"
    DEBIAN_FRONTEND=noninteractive apt-get update -q
    can_fetch_sources || fail "apt-get still cannot fetch the source of $package (see $debsrc_file)"
}

fetch() {
    local dest=$1
    [[ -f $patch_file ]] || fail "missing $patch_file"
    local stamp_want
    stamp_want=$(sha256sum "$patch_file" | cut -d' ' -f1)
    local tree=$dest/lua-5.1.5 stamp=$dest/lua-5.1.5.stamp
    if [[ -f $stamp && $(cat "$stamp") == "$stamp_want" && -f $tree/src/lua.h ]]; then
        return 0
    fi
    mkdir -p "$dest/download"
    if ! ls "$dest"/download/*.dsc > /dev/null 2>&1; then
        command -v dpkg-source > /dev/null || fail "dpkg-source is missing: install dpkg-dev (tools/ci/install-deps.sh does)"
        if ! can_fetch_sources; then
            if [[ $(id -u) -eq 0 ]]; then
                enable_deb_src
            else
                fail "apt cannot fetch Debian source packages; run tools/ci/install-deps.sh (as root) first"
            fi
        fi
        (cd "$dest/download" && apt-get source --download-only -q "$package") ||
            fail "apt-get source $package failed"
    fi
    local work
    work=$(mktemp -d "$dest/unpack.XXXXXX")
    local dsc
    dsc=$(ls "$dest"/download/*.dsc | head -n 1)
    dpkg-source --no-check -x "$dsc" "$work/lua" > "$work/log" 2>&1 ||
        { cat "$work/log" >&2; rm -rf "$work"; fail "dpkg-source could not unpack $dsc"; }
    [[ -f $work/lua/src/lua.h ]] || { rm -rf "$work"; fail "$dsc holds no src/lua.h"; }
    grep -q '"Lua 5.1.5"' "$work/lua/src/lua.h" || { rm -rf "$work"; fail "$dsc is not Lua 5.1.5"; }
    (cd "$work/lua" && patch -p1 --quiet --no-backup-if-mismatch < "$patch_file") ||
        { rm -rf "$work"; fail "$patch_file does not apply to $dsc"; }
    rm -rf "$tree" "$stamp"
    mv "$work/lua" "$tree"
    rm -rf "$work"
    echo "$stamp_want" > "$stamp"
    echo "lua_source.sh: patched Lua 5.1.5 in $tree"
}

case "${1:-}" in
    enable-deb-src) enable_deb_src ;;
    fetch)
        [[ $# -eq 2 ]] || fail "usage: lua_source.sh fetch <folder>"
        fetch "$2"
        ;;
    *) fail "usage: lua_source.sh enable-deb-src | fetch <folder>" ;;
esac
