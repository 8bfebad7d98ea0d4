#!/usr/bin/env bash
# Builds both programs (tarvok on SDL2, tarvok.exe cross-built with mingw-w64) and runs every
# test headless: the unit tests and tarvok-import's under the sanitizers, the fuzzers briefly,
# then the unit, importer and end-to-end tests, each end-to-end test a CTest entry of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage() {
    echo "== $1 (at $((SECONDS - started)) s)"
}

scripts/install-deps.sh

jobs=$(nproc)

stage "Windows build (mingw-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

stage "Unit tests and tarvok-import's tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs" --target unit_tests tarvok-import import_unit_tests \
  tool_unit_tests make_terrain
ctest --test-dir build/sanitize -L "unit|import" -j "$jobs" --output-on-failure

stage "Fuzzers (short bounded runs)"
scripts/run-fuzzers.sh

stage "Linux build, unit and end-to-end tests of both programs"
cmake --preset linux -DTARVOK_BUILD_TESTS=ON -DTARVOK_WINDOWS_BINARY="$PWD/build/windows/tarvok.exe" >/dev/null
# What this build leaves out is said here, not only in CMake's status lines: its tests would
# be skipped without a word.
sed -n 's/^\(.*: not built, .*\)/test.sh: \1/p' build/linux/components.txt
cmake --build --preset linux -j "$jobs"
# The packages from the two builds just made, for the end-to-end tests that install and run
# them (without them those tests would skip); package.sh refuses the build if it lacks a
# part of them.
stage "Packages (.deb, .tar.gz, .zip)"
scripts/package.sh --linux-build build/linux --windows-build build/windows
# CTest runs each unit test in a process of its own; once in one process, in order, none may
# lean on what an earlier one left (about 25 s; under the sanitizers it takes 2 minutes).
stage "Unit tests as one process"
build/linux/tests/unit_tests --gtest_brief=1
stage "Unit and end-to-end tests of both programs and the packages"
ctest --test-dir build/linux -j "$jobs" --output-on-failure
stage "All passed"
