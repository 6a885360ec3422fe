#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config python3 python3-cryptography zip clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libboost-dev libdeflate-dev libcereal-dev
  dpkg-dev lua5.1 liblua5.1-0
  clang libclang-rt-14-dev lld
  libsdl2-dev libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri xvfb xauth xdotool mesa-utils openbox i3-wm x11-utils
  libpng-dev imagemagick python3-pil python3-numpy python3-scipy python3-shapely python3-networkx fonts-dejavu-core
  qtbase5-dev libqt5webkit5-dev
  libopenal-dev libsndfile1-dev libvorbis-dev libfluidsynth-dev libopenmpt-dev libspeex-dev
  sox flac lame vorbis-tools speex mpg123 python3-mido espeak-ng
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "install-deps: installing ${missing[*]}"
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The build unpacks Lua from Debian's source package lua5.1: apt needs a deb-src entry.
$sudo bash "$(dirname "$0")/../lua/lua_source.sh" enable-deb-src
