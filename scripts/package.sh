#!/usr/bin/env bash
# Makes the packages: tarvok_VERSION_ARCH.deb, tarvok-import_VERSION_ARCH.deb (where the
# importer was built) and tarvok-VERSION-linux-ARCH.tar.gz from the Linux build,
# tarvok-VERSION-windows-x86_64.zip from the mingw-w64 cross build, and
# prints where each is, its size and what it holds.
#   package.sh [--linux-build DIR] [--windows-build DIR] [--out DIR]
# Defaults: build/linux, build/windows (the presets' folders), build/packages. A build folder
# that is already configured is reused as it is (scripts/test.sh calls this after its builds,
# so nothing is built twice); one that is not is configured from its preset, without tests.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=build/linux
windows_build=build/windows
out=build/packages
while [ $# -gt 0 ]; do
    case "$1" in
        --linux-build) linux_build=$2; shift 2 ;;
        --windows-build) windows_build=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        *) echo "usage: $0 [--linux-build DIR] [--windows-build DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Only this run's packages, so that whoever takes them from here gets the current ones.
rm -f "$out"/tarvok_*.deb "$out"/tarvok-import_*.deb "$out"/tarvok-*.tar.gz "$out"/tarvok-*.zip

package() {
    local preset=$1 dir=$2 log
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake --preset "$preset" -B "$dir" -DTARVOK_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$dir" -j "$(nproc)"
    log=$(mktemp)
    if ! (cd "$dir" && cpack -D CPACK_OUTPUT_FILE_PREFIX="$out") >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "package.sh: cpack failed in $dir" >&2
        exit 1
    fi
    rm -f "$log"
}

package linux "$linux_build"
package windows "$windows_build"

for file in "$out"/tarvok_*.deb "$out"/tarvok-import_*.deb "$out"/tarvok-*.tar.gz "$out"/tarvok-*.zip; do
    [ -e "$file" ] || continue
    echo
    echo "$file: $(stat -c %s "$file") bytes"
    case "$file" in
        *.deb) dpkg-deb -f "$file" Package Version Architecture Depends
               dpkg-deb -c "$file" ;;
        *.tar.gz) tar -tvzf "$file" ;;
        *.zip) python3 -m zipfile -l "$file" ;;
    esac
done
