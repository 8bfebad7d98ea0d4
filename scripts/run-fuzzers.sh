#!/usr/bin/env bash
# run-fuzzers.sh - builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   scripts/run-fuzzers.sh [seconds per target] [target...]
#   scripts/run-fuzzers.sh --long MINUTES [target...]
#
# The first form is the short check scripts/test.sh runs: one process per target. --long is a
# campaign: every target for MINUTES, side by side, each with several processes (-fork) so
# that together they keep about 10 cores busy; it ends with the executions per target. On a
# machine others use, run it under nice.
#
# Every target starts from seeds this script writes, so nothing outside the repository is
# needed; what a run finds stays in <build dir>/fuzz-corpus/<target> for the next one. Exits
# non-zero when a target crashes, leaks or cannot be built; the input that did it is left in
# <build dir>/fuzz-artifacts/. The build dir is build-fuzz unless TARVOK_FUZZ_BUILD_DIR names
# another.
#
# The targets and each one's share of a campaign's processes come from tests/fuzz/CMakeLists.txt
# (through the fuzz-targets.txt it writes); a new reader of outside input adds its target
# there and a seeds_<target> function here that writes a few small valid files into the
# directory it is given.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${TARVOK_FUZZ_BUILD_DIR:-build-fuzz}
LONG_MINUTES=
if [ "${1:-}" = --long ]; then
    LONG_MINUTES=${2:-}
    if ! [[ $LONG_MINUTES =~ ^[1-9][0-9]*$ ]]; then
        echo "usage: $0 --long MINUTES [target...]" >&2
        exit 2
    fi
    SECONDS_PER_TARGET=$((LONG_MINUTES * 60))
    shift 2
else
    SECONDS_PER_TARGET=${1:-30}
    shift || true
fi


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
    seed "$dir" scene-words 'h.raw 257 129 5 t.tga heights=16 vertical=0.25 lod=1\nspeed=80 start=1,2,3,4,5,6 start=0'
}

seeds_heightmap_fuzz() {
    local dir=$1
    # width, depth, patch size (top bit: negative), loader and sample width (bit 0: level of
    # detail, bit 1: 16 bits), then the heights.
    seed "$dir" one-patch '\x18\x18\x08\x00\x00\x10\x20\x30\x40\x50\x60\x70'
    seed "$dir" no-patch '\x10\x40\x08\x00\x05'
    seed "$dir" odd-size '\x40\x40\x05\x00\x80\x7f\x01\xfe'
    seed "$dir" split '\x2e\x2e\x02\x00\x00\xff\x40'
    seed "$dir" refused '\x08\x40\x10\x00\x01'
    seed "$dir" patches-16 '\x18\x18\x08\x02\x00\x10\x20\x30\x40\xff\xff\x70'
    seed "$dir" lod-levels '\x7f\x46\x00\x01\x00\xff\x40\x80\x10\x20\x30\xc0'
    seed "$dir" lod-16 '\x45\x21\x00\x03\x00\x10\xff\xff\x30\x40\x01\x90'
    seed "$dir" lod-refused '\x01\x40\x00\x01\x05'
}

seeds_tile_index_fuzz() {
    local dir=$1
    # First byte 0: the index.
    seed "$dir" index '\x00tarvok-tiles 1\nwidth=1025\ndepth=513\nlevels=6\ntile=256\nheights=png16\ntexture=jpg\ntexels=0.99609375\nlow=0\nhigh=4000\n'
    seed "$dir" index-later '\x00tarvok-tiles 1\nwidth=2\ndepth=2\nlevels=1\ntile=256\nheights=png16\ntexture=none\ntexels=1e0\nlow=7\nhigh=7\nsource=x\n'
    # 1: a height tile, 2: a texture tile (PNG and JPEG signatures and a header's start).
    seed "$dir" png '\x01\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x01\x01\x00\x00\x01\x01\x10\x00\x00\x00\x00'
    seed "$dir" jpeg '\x02\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00'
}

cmake --preset fuzz -B "$BUILD_DIR" >/dev/null
TARGETS=()
declare -A LONG_PROCESSES=()
while read -r target processes; do
    TARGETS+=("$target")
    LONG_PROCESSES[$target]=$processes
done <"$BUILD_DIR/tests/fuzz/fuzz-targets.txt"
if [ $# -gt 0 ]; then
    TARGETS=("$@")
fi
cmake --build "$BUILD_DIR" --target "${TARGETS[@]}"

# The targets run side by side: each is bounded by time, not by work.
pids=()
for target in "${TARGETS[@]}"; do
    # Absolute: a target may change its working directory.
    corpus="$PWD/$BUILD_DIR/fuzz-corpus/$target"
    artifacts="$PWD/$BUILD_DIR/fuzz-artifacts"
    mkdir -p "$corpus" "$artifacts"
    "seeds_$target" "$corpus"
    # The readers write a line to standard error for each input they refuse: hundreds of
    # megabytes of log in a short run, gigabytes in a campaign. close_fd_mask=2 drops the
    # target's own standard error; libFuzzer's and the sanitizers' reports still reach the log.
    campaign=(-close_fd_mask=2)
    if [ -n "$LONG_MINUTES" ]; then
        campaign+=(-fork="${LONG_PROCESSES[$target]:-2}")
    fi
    "$BUILD_DIR/tests/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" "${campaign[@]}" \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" \
        >"$artifacts/$target.log" 2>&1 &
    pids+=($!)
done
if [ -n "$LONG_MINUTES" ]; then
    echo "== campaign of ${LONG_MINUTES} min: ${TARGETS[*]} side by side"
else
    echo "== ${TARGETS[*]}: ${SECONDS_PER_TARGET}s each, side by side"
fi

# The executions of a campaign's target: under -fork the parent keeps a running total over
# its processes, the first field of its last "#N: cov: ..." line.
executions() {
    sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$1" | tail -n 1
}

failed=()
summary=()
for i in "${!TARGETS[@]}"; do
    target=${TARGETS[$i]}
    log="$PWD/$BUILD_DIR/fuzz-artifacts/$target.log"
    echo "== $target"
    if wait "${pids[$i]}"; then
        if [ -z "$LONG_MINUTES" ]; then
            grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
        fi
    else
        tail -n 60 "$log"
        failed+=("$target")
    fi
    if [ -n "$LONG_MINUTES" ]; then
        summary+=("$(printf '%-20s %12s executions' "$target" "$(executions "$log")")")
    fi
done

if [ -n "$LONG_MINUTES" ]; then
    echo "== executions in ${LONG_MINUTES} min"
    printf '%s\n' "${summary[@]}"
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing: no crash, no leak in ${TARGETS[*]}"
