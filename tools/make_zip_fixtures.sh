#!/usr/bin/env bash
# Makes the zip fixtures of tests/data/zip with Info-ZIP zip, so the zip reader is
# checked against archives our own code did not write.
#
#   default.zip     zip's defaults: extended-time and unix extra fields in every local
#                   header (the local ones are longer than the central ones); one stored
#                   entry, deflated entries, an entry inside a folder, a folder entry, and
#                   two entries whose file names differ only by folder and case
#   noextra.zip     zip -X: no extra fields; stored and deflated, one nested folder
#   second.zip      a second, unrelated zip to be read while default.zip is open
#   outer.zip       holds inner.zip (stored), so a zip is found inside a zip
#   truncated.zip   default.zip cut inside its central directory
#   badcentral.zip  default.zip with the first central header's signature broken
#   badcrc.zip      noextra.zip with one byte of its first (stored) entry changed
#   noentries.zip   default.zip whose end record lists no entries
#   short.zip       deflated entries whose data end before their catalogue size: short.txt
#                   (its size raised by 1000) and cut.wkarch (the archive fixture dups.wkarch
#                   less its last 1015 bytes, listed with the whole archive's size and CRC)
#
# Usage: tools/make_zip_fixtures.sh [output folder]   (default tests/data/zip)
set -euo pipefail

# zip records the owner's uid and gid in every entry; the fixtures hold root's (0 and 0), so
# another user makes them under fakeroot.
if [[ $(id -u) -ne 0 ]]; then
    command -v fakeroot >/dev/null ||
        { echo "make_zip_fixtures.sh: run as root or install fakeroot (zip records file owners)" >&2; exit 1; }
    exec fakeroot -- bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/tests/data/zip}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C
umask 022

# Fixed times make the archives repeatable.  The access time lies ahead of the clock so
# that reading the files (relatime) does not move it before zip records it.
stamp() { touch -m -d '2011-04-01 12:00:00' "$@"; touch -a -d '2030-01-01 00:00:00' "$@"; }

# Text that deflates well but spans several read calls and more than one 16 KiB window.
lines() { # count prefix
    local i
    for ((i = 0; i < $1; i++)); do printf '%s line %05d of the fixture text\n' "$2" "$i"; done
}

# default.zip
mkdir -p "$work/default/Data"
cd "$work/default"
printf 'Stored entry: zip -0 keeps these bytes as they are.\n' > readme.txt
lines 1000 big > big.lua
printf 'print("root intro")\n' > intro.lua
printf 'print("data intro")\n' > Data/Intro.LUA
printf 'data notes\n' > Data/notes.txt
stamp readme.txt big.lua intro.lua Data Data/Intro.LUA Data/notes.txt
rm -f "$out/default.zip"
zip -q -0 "$out/default.zip" readme.txt
zip -q -9 "$out/default.zip" big.lua intro.lua
# The folder's entries in sorted order, not in the order the file system lists them.
find Data | LC_ALL=C sort | zip -q -9 "$out/default.zip" -@

# noextra.zip
mkdir -p "$work/noextra/Sub/Deep"
cd "$work/noextra"
printf 'stored without extra fields\n' > Plain.TXT
lines 200 packed > packed.lua
printf 'deep file\n' > Sub/Deep/deep.txt
stamp Plain.TXT packed.lua Sub Sub/Deep Sub/Deep/deep.txt
rm -f "$out/noextra.zip"
zip -q -X -0 "$out/noextra.zip" Plain.TXT
zip -q -X -9 "$out/noextra.zip" packed.lua Sub/Deep/deep.txt

# second.zip
mkdir -p "$work/second"
cd "$work/second"
lines 300 second > second.lua
printf 'second zip readme\n' > second.txt
stamp second.lua second.txt
rm -f "$out/second.zip"
zip -q -9 "$out/second.zip" second.lua second.txt

# outer.zip holding inner.zip
mkdir -p "$work/inner"
cd "$work/inner"
printf 'inside the inner zip\n' > inner.txt
stamp inner.txt
zip -q -9 "$work/inner.zip" inner.txt
cd "$work"
printf 'outer readme\n' > outer.txt
stamp inner.zip outer.txt
rm -f "$out/outer.zip"
zip -q -0 "$out/outer.zip" inner.zip outer.txt

# Little-endian words at a byte offset.
word32() { od -A n -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
word16() { od -A n -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }

size=$(stat -c %s "$out/default.zip")
eocd=$((size - 22))   # no archive comment
[[ $(word32 "$out/default.zip" "$eocd") == 101010256 ]] || { echo "no end record" >&2; exit 1; }
cdir=$(word32 "$out/default.zip" $((eocd + 16)))

# truncated.zip: cut in the middle of the central directory, so the end record is gone.
head -c $(((cdir + eocd) / 2)) "$out/default.zip" > "$out/truncated.zip"

# badcentral.zip: the end record is intact but the first central header is not one.
cp "$out/default.zip" "$out/badcentral.zip"
printf 'XXXX' | dd of="$out/badcentral.zip" bs=1 seek="$cdir" conv=notrunc status=none

# badcrc.zip: the first entry is stored, so its data can be changed in place.
cp "$out/noextra.zip" "$out/badcrc.zip"
data=$((30 + $(word16 "$out/badcrc.zip" 26) + $(word16 "$out/badcrc.zip" 28)))
printf 'S' | dd of="$out/badcrc.zip" bs=1 seek="$data" conv=notrunc status=none

# noentries.zip: both entry counts of the end record are 0.
cp "$out/default.zip" "$out/noentries.zip"
printf '\0\0\0\0' | dd of="$out/noentries.zip" bs=1 seek=$((eocd + 8)) conv=notrunc status=none

# short.zip: sizes written into the local header (at 22) and the central header (at 24).
put32() { # file, offset, value
    local v=$3
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $(((v >> 8) & 255)) $(((v >> 16) & 255)) \
        $(((v >> 24) & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
mkdir -p "$work/short"
cd "$work/short"
lines 300 short > short.txt
whole=$here/tests/data/archive/dups.wkarch
head -c $(($(stat -c %s "$whole") - 1015)) "$whole" > cut.wkarch
stamp short.txt cut.wkarch
rm -f "$out/short.zip"
zip -q -X -9 "$out/short.zip" short.txt cut.wkarch
zsize=$(stat -c %s "$out/short.zip")
cdir=$(word32 "$out/short.zip" $((zsize - 22 + 16)))
local_at=0
central_at=$cdir
for entry in short cut; do
    if [[ $entry == short ]]; then
        size=$(($(stat -c %s short.txt) + 1000))
    else
        size=$(stat -c %s "$whole")
        crc=$(python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$whole")
        put32 "$out/short.zip" $((local_at + 14)) "$crc"
        put32 "$out/short.zip" $((central_at + 16)) "$crc"
    fi
    put32 "$out/short.zip" $((local_at + 22)) "$size"
    put32 "$out/short.zip" $((central_at + 24)) "$size"
    local_at=$((local_at + 30 + $(word16 "$out/short.zip" $((local_at + 26))) + $(word32 "$out/short.zip" $((local_at + 18)))))
    central_at=$((central_at + 46 + $(word16 "$out/short.zip" $((central_at + 28)))))
done

ls -l "$out"
