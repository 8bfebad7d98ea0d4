#!/usr/bin/env bash
# Makes the packages: tarvok_VERSION_ARCH.deb, tarvok-import_VERSION_ARCH.deb and
# tarvok-VERSION-linux-ARCH.tar.gz from a Linux build, tarvok-VERSION-windows-x86_64.zip from
# the mingw-w64 cross build, and prints where each is, its size and what it holds.
#   package.sh [--linux-build DIR] [--windows-build DIR] [--out DIR]
# By default it builds in folders of its own, build/package/linux and build/package/windows,
# configured here from the presets without tests, so that no other command's build (the
# demo's, without GDAL, say) decides what goes in. A folder named with --linux-build or
# --windows-build is built and packaged as it is configured (scripts/test.sh names its own,
# so that nothing is built twice). Either way a Linux build without tarvok-import or the font
# tool is refused, with what it lacks and why: the packages never leave them out silently.
# The packages go to --out, build/packages by default.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [--linux-build DIR] [--windows-build DIR] [--out DIR]"
}
linux_build=
windows_build=
out=build/packages
while [ $# -gt 0 ]; do
    case "$1" in
        --linux-build|--windows-build|--out)
            [ $# -ge 2 ] || { usage >&2; exit 2; }
            case "$1" in
                --linux-build) linux_build=$2 ;;
                --windows-build) windows_build=$2 ;;
                --out) out=$2 ;;
            esac
            shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh --package

# configure PRESET DIR: a folder of package.sh's own, configured afresh each time (cheap when
# nothing changed), so that a development package installed since the last run is found.
configure() {
    cmake --preset "$1" -B "$2" -DTARVOK_BUILD_TESTS=OFF >/dev/null
}
if [ -z "$linux_build" ]; then
    linux_build=build/package/linux
    configure linux "$linux_build"
fi
if [ -z "$windows_build" ]; then
    windows_build=build/package/windows
    configure windows "$windows_build"
fi
for dir in "$linux_build" "$windows_build"; do
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        echo "package.sh: $dir is not a configured build folder" >&2
        exit 1
    fi
done

# What the packages are meant to hold; a build that lacks one is refused with its reason.
# What else the build left out (its tests, say) is no part of a package, but said all the same.
components="$linux_build/components.txt"
grep -v -e '^tarvok-import[ :]' -e '^make_font_image[ :]' "$components" 2>/dev/null |
    sed -n "s|^\(.*: not built, .*\)|package.sh: $linux_build: \1 (nothing of it is packaged)|p"
refused=
for component in tarvok-import make_font_image; do
    line=$(grep "^$component[ :]" "$components" 2>/dev/null || true)
    case "$line" in
        *": built") ;;
        "") echo "package.sh: $linux_build does not say whether it built $component" \
                 "(no $components: configured by an older Tarvok?)" >&2
            refused=yes ;;
        *) echo "package.sh: refusing to package $linux_build: $line" >&2
           refused=yes ;;
    esac
done
if [ -n "$refused" ]; then
    echo "package.sh: install what is named (scripts/install-deps.sh --package does), or run" \
         "package.sh without --linux-build to use a build of its own" >&2
    exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Only this run's packages, so that whoever takes them from here gets the current ones.
rm -f "$out"/tarvok_*.deb "$out"/tarvok-import_*.deb "$out"/tarvok-*.tar.gz "$out"/tarvok-*.zip

package() {
    local dir=$1 log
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

package "$linux_build"
package "$windows_build"

for file in "$out"/tarvok_*.deb "$out"/tarvok-import_*.deb "$out"/tarvok-*.tar.gz "$out"/tarvok-*.zip; do
    [ -e "$file" ] || continue
    echo
    echo "$file: $(stat -c %s "$file") bytes"
    case "$file" in
        *.deb) dpkg-deb -f "$file" Package Version Architecture Depends
               dpkg-deb -c "$file" ;;
        *.tar.gz) tar -tvzf "$file" ;;
        *.zip) cmake -E tar tvf "$file" ;;
    esac
done
echo
echo "package.sh: made in $out from $linux_build and $windows_build:" \
     "$(cd "$out" && ls tarvok_*.deb tarvok-import_*.deb tarvok-*.tar.gz tarvok-*.zip | tr '\n' ' ')"
