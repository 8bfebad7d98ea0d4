#!/usr/bin/env bash
# Builds the benchmark program in Release and runs it: on heightmaps of 1025² to 16385² that
# make_terrain writes into a temporary directory (about 2.5 GB of memory while the largest is
# made, 270 MB of disk), the viewer's heightmap load beside its floor and the real start-up's
# peak memory and first frame, each in fresh processes; and the frame paths on 4097² in an
# offscreen Mesa context. Prints Markdown tables and the targets on standard output, progress
# on standard error.
#   run-bench.sh            the whole run, about two minutes on a desktop
#   run-bench.sh --quick    1025² and 4097² only, fewer frames
#   run-bench.sh --lod      the level-of-detail path: 16385² in view at lod=1 and flown at lod=2
#                           beside today's path on 8193², and the start-up on a 16385² 16-bit
#                           map (about 1.5 GB of disk at most, six minutes; --lod --quick: fewer
#                           frames and processes)
#   run-bench.sh --tiles [SIZE...] [--pyramids DIR] [--cache MB] [--quick]
#                           the tile pyramid (tiles=): pyramids of 4097² and 16385² (or the
#                           SIZEs given) made by make_terrain --tiles, each opened by the viewer
#                           to its first frame and flown at lod=2 with cache=256, beside the
#                           4097² display-list floor and the 16385² map held in memory (about
#                           five minutes, 0.4 GB of disk). --pyramids DIR keeps the pyramids in
#                           DIR/pSIZE and reuses those found there: 65537² takes about 8 minutes
#                           and 3.3 GB to make, 131073² about 22 minutes and 12 GB.
#                           --cache MB: another budget than 256 MB. --http: each pyramid also
#                           served by nginx on 127.0.0.1 (tiles=http://...): its first frame
#                           with the disk cache empty, and the flight twice (the disk cache
#                           empty, then full), beside the folder's figures.
#   run-bench.sh --import   tarvok-import on 8193² beside gdalwarp + gdaldem (bench/import_bench.py)
# The build is the bench preset's; TARVOK_BENCH_BUILD names another build directory for it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${TARVOK_BENCH_BUILD:-build/bench}
cmake --preset bench -B "$build" >/dev/null
if [ "${1:-}" = "--import" ]; then
    if ! grep -q '^tarvok-import: built$' "$build/components.txt"; then
        echo "run-bench.sh: $(grep '^tarvok-import:' "$build/components.txt")" >&2
        exit 1
    fi
    cmake --build "$build" --target tarvok-import >/dev/null
    exec /usr/bin/python3 bench/import_bench.py \
        --importer "$build/tools/import/tarvok-import" "${@:2}"
fi
if ! grep -q '^tarvok_bench: built$' "$build/components.txt"; then
    echo "run-bench.sh: $(grep '^tarvok_bench:' "$build/components.txt")" >&2
    exit 1
fi
cmake --build "$build" --target tarvok_bench >/dev/null
exec "$build/bench/tarvok_bench" "$@"
