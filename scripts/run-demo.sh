#!/usr/bin/env bash
# Builds the Linux viewer and starts it on the bundled demo scene.
#   run-demo.sh               build, then start the viewer in demo/
#   run-demo.sh --build-only  build, and print the command that starts it
# The build has a folder of its own, build/demo, with the demo's settings (no tests, no
# warnings as errors): the folders of scripts/test.sh (build/linux) and scripts/package.sh
# (build/package) never see them. It builds the viewer only: the tools, tarvok-import and
# the tests are those scripts' business, and this one installs nothing for them.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [--build-only]"
}
start=yes
case "${1:-}" in
    "") ;;
    --build-only) start= ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
esac

scripts/install-deps.sh --demo
build=build/demo
cmake --preset linux -B "$build" -DTARVOK_BUILD_TESTS=OFF -DTARVOK_WERROR=OFF >/dev/null
cmake --build "$build" --target tarvok
echo "run-demo.sh: built the viewer alone in $build; the tools, tarvok-import and the tests" \
     "are left to scripts/package.sh and scripts/test.sh"

if [ -z "$start" ]; then
    echo "run-demo.sh: to start it: cd demo && ../$build/tarvok scene.txt"
    exit 0
fi
echo "run-demo.sh: arrows or W A S D fly, the mouse looks, Home goes back to the start;" \
     "Escape or Alt+F4 quits (Alt+Tab frees the pointer)"
cd demo
exec "../$build/tarvok" scene.txt
