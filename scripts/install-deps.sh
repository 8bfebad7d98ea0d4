#!/usr/bin/env bash
# Installs the Debian packages Tarvok needs that are missing (with sudo when not root).
#   install-deps.sh          everything: both builds, all tests, the fuzzers
#   install-deps.sh --demo   only what building and starting the Linux viewer takes
set -euo pipefail

demo=(build-essential cmake ninja-build pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev)
full=("${demo[@]}" libegl-dev libegl-mesa0 libgtest-dev libbenchmark-dev libglm-dev
      mingw-w64 xvfb xauth xdotool x11-utils libx11-dev imagemagick wine wine64
      python3 clang libclang-rt-14-dev fonts-dejavu-core libfreetype-dev)

wanted=("${full[@]}")
[ "${1:-}" = "--demo" ] && wanted=("${demo[@]}")

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
