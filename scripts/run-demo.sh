#!/usr/bin/env bash
# Builds the Linux viewer and starts it on the bundled demo scene.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --demo
cmake --preset linux -DTARVOK_BUILD_TESTS=OFF -DTARVOK_WERROR=OFF >/dev/null
cmake --build --preset linux --target tarvok
cd demo
exec ../build/linux/tarvok scene.txt
