#!/usr/bin/env bash
# Installs the Debian packages Tarvok needs that are missing (with sudo when not root).
#   install-deps.sh            everything: both builds, all tests, the fuzzers
#   install-deps.sh --demo     only what building and starting the Linux viewer takes
#   install-deps.sh --package  only what scripts/package.sh takes: both builds with the
#                              importer and the font tool, and the .deb tools; no tests
# Without root and without sudo it installs nothing: it prints the one apt-get line to run
# as root and exits 1. Checked on a brand-new minimal Debian 12.
set -euo pipefail

# xfonts-base: SDL draws its own message box with the X server's core fonts when no desktop
# dialog tool is there; without them the viewer can only write its messages to stderr.
# libstb-dev: both programs decode the tile pyramid's PNG and JPEG tiles and write their
# screenshots with its headers;
# libpng-dev and libjpeg-dev: the tools write them. libcurl4-openssl-dev: the Linux viewer
# fetches a pyramid served over HTTP with libcurl; ca-certificates: the system's store that
# it checks https servers against.
demo=(build-essential cmake ninja-build pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev
      xfonts-base libstb-dev libpng-dev libjpeg-dev libcurl4-openssl-dev ca-certificates)
# libgdal-dev: tarvok-import; libfreetype-dev: the font tool; mingw-w64: the Windows zip;
# dpkg-dev and file: the .deb's dependencies are read from the binaries (dpkg-shlibdeps).
package=(build-essential cmake ninja-build pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev
         libgdal-dev libfreetype-dev mingw-w64 dpkg-dev file libstb-dev libpng-dev libjpeg-dev
         libcurl4-openssl-dev)
# gdal-bin, python3-gdal and python3-numpy: the importer's tests make their elevation
# fixtures with GDAL, and its benchmark runs gdalwarp and gdaldem beside it. groff-base: the
# manual pages are checked with groff. nginx: the tests and the benchmark serve tile pyramids
# over HTTP with it (each starts its own on a free 127.0.0.1 port; the package's own service
# is not used).
full=("${demo[@]}" "${package[@]}" libegl-dev libegl-mesa0 libgtest-dev libglm-dev
      xvfb xdotool libx11-dev imagemagick wine wine64
      python3 clang fonts-dejavu-core gdal-bin python3-gdal python3-numpy groff-base nginx)

mode=${1:-}
case "$mode" in
    "") wanted=("${full[@]}") ;;
    --demo) wanted=("${demo[@]}") ;;
    --package) wanted=("${package[@]}") ;;
    *) echo "usage: $0 [--demo | --package]" >&2; exit 2 ;;
esac

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null && sudo=(sudo)
fi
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
    # Deduplicated, in the order first named: the lists above share their build tools.
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
    if [ "$(id -u)" -ne 0 ] && [ ${#sudo[@]} -eq 0 ]; then
        echo "install-deps.sh: these packages are missing, and without root or sudo they" \
             "cannot be installed from here; as root, run:" >&2
        echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    update_once
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

install_missing "${wanted[@]}"

# The fuzzers' and sanitizers' runtime for the clang just installed, whichever version the
# system has: Debian 12 and Ubuntu 24.04 ship it as libclang-rt-N-dev; where there is no such
# package (Ubuntu 22.04) it comes with clang itself.
if [ -z "$mode" ]; then
    runtime="libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
    if ! installed "$runtime"; then
        # Fresh package lists first where they can be had, or a known package looks unknown.
        if [ "$(id -u)" -eq 0 ] || [ ${#sudo[@]} -gt 0 ]; then
            update_once
        fi
        if apt-cache show "$runtime" >/dev/null 2>&1; then
            install_missing "$runtime"
        fi
    fi
fi
