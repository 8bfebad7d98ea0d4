#!/usr/bin/env bash
# run-fuzzers.sh - builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   scripts/run-fuzzers.sh [seconds per target] [target...]
#
# Every target starts from seeds this script writes, so nothing outside the repository is
# needed. Exits non-zero when a target crashes, leaks or cannot be built; the input that did
# it is left in <build dir>/fuzz-artifacts/. The build dir is build-fuzz unless
# TARVOK_FUZZ_BUILD_DIR names another.
#
# A new reader of outside input adds its target to TARGETS and a seeds_<target> function
# that writes a few small valid files into the directory it is given.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${TARVOK_FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${1:-30}
shift || true

TARGETS=(tga_reader_fuzz text_readers_fuzz heightmap_fuzz)

# seed <dir> <name> <printf format of the bytes>
seed() {
    printf "$3" >"$1/$2"
}

seeds_tga_reader_fuzz() {
    local dir=$1
    local rgb='\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x18\x00'
    local rle='\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x18\x00'
    local rgba='\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x00\x20\x20'
    local rlea='\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x02\x00\x20\x00'
    seed "$dir" type2-24 "$rgb"'\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c'
    seed "$dir" type10-run "$rle"'\x83\x01\x02\x03'
    seed "$dir" type10-raw "$rle"'\x03\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c'
    seed "$dir" type2-32 "$rgba"'\x01\x02\x03\xc8\x04\x05\x06\x00'
    seed "$dir" type10-32-mixed "$rlea"'\x01\x01\x02\x03\x04\x05\x06\x07\x08'\
'\x82\x09\x0a\x0b\x0c\x00\x0d\x0e\x0f\x10'
}

seeds_text_readers_fuzz() {
    local dir=$1
    seed "$dir" options '800 600 500 24 1\n'
    seed "$dir" options-short '1024 768'
    seed "$dir" scene 'terrain.raw 256 256 8 terrain.tga\n'
    seed "$dir" scene-lines 'h.raw\n257\n129\n5\nt.tga'
}

seeds_heightmap_fuzz() {
    local dir=$1
    # width, depth, patch size (top bit: negative), then the heights.
    seed "$dir" one-patch '\x18\x18\x08\x00\x10\x20\x30\x40\x50\x60\x70'
    seed "$dir" no-patch '\x10\x40\x08\x05'
    seed "$dir" odd-size '\x40\x40\x05\x80\x7f\x01\xfe'
    seed "$dir" split '\x17\x17\x01\x00\xff\x40'
    seed "$dir" refused '\x08\x40\x10\x01'
}

if [ $# -gt 0 ]; then
    TARGETS=("$@")
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVOK_BUILD_FUZZERS=ON -DTARVOK_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" --target "${TARGETS[@]}"

# The targets run side by side: each is bounded by time, not by work.
pids=()
for target in "${TARGETS[@]}"; do
    # Absolute: a target may change its working directory.
    corpus="$PWD/$BUILD_DIR/fuzz-corpus/$target"
    artifacts="$PWD/$BUILD_DIR/fuzz-artifacts"
    mkdir -p "$corpus" "$artifacts"
    "seeds_$target" "$corpus"
    "$BUILD_DIR/tests/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" \
        >"$artifacts/$target.log" 2>&1 &
    pids+=($!)
done
echo "== ${TARGETS[*]}: ${SECONDS_PER_TARGET}s each, side by side"

failed=()
for i in "${!TARGETS[@]}"; do
    target=${TARGETS[$i]}
    log="$PWD/$BUILD_DIR/fuzz-artifacts/$target.log"
    echo "== $target"
    if wait "${pids[$i]}"; then
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
    else
        tail -n 60 "$log"
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing: no crash, no leak in ${TARGETS[*]}"
