#!/usr/bin/env bash
# Installs the Debian packages Tarvok needs that are missing (with sudo when not root).
#   install-deps.sh          everything: both builds, all tests, the fuzzers
#   install-deps.sh --demo   only what building and starting the Linux viewer takes
# Checked on a brand-new minimal Debian 12.
set -euo pipefail

# dpkg-dev and file: the .deb's dependencies are read from the binaries (dpkg-shlibdeps).
# libgdal-dev: tarvok-import; gdal-bin, python3-gdal and python3-numpy: its tests make their
# elevation fixtures with GDAL, and its benchmark runs gdalwarp and gdaldem beside it.
# xfonts-base: SDL draws its own message box with the X server's core fonts when no desktop
# dialog tool is there; without them the viewer can only write its messages to stderr.
demo=(build-essential cmake ninja-build pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev
      xfonts-base)
full=("${demo[@]}" libegl-dev libegl-mesa0 libgtest-dev libglm-dev
      mingw-w64 xvfb xdotool libx11-dev imagemagick wine wine64
      python3 clang fonts-dejavu-core libfreetype-dev dpkg-dev file
      libgdal-dev gdal-bin python3-gdal python3-numpy)

wanted=("${full[@]}")
[ "${1:-}" = "--demo" ] && wanted=("${demo[@]}")

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
updated=

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

update_once() {
    [ -n "$updated" ] && return 0
    "${sudo[@]}" apt-get update -q
    updated=yes
}

install_missing() {
    local missing=() package
    for package in "$@"; do
        installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    update_once
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

install_missing "${wanted[@]}"

# The fuzzers' and sanitizers' runtime for the clang just installed, whichever version the
# system has: Debian 12 and Ubuntu 24.04 ship it as libclang-rt-N-dev; where there is no such
# package (Ubuntu 22.04) it comes with clang itself.
if [ "${1:-}" != "--demo" ]; then
    runtime="libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
    if ! installed "$runtime" && update_once && apt-cache show "$runtime" >/dev/null 2>&1; then
        install_missing "$runtime"
    fi
fi
