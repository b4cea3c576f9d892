#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/packages.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALTORIA_TESTS=OFF
# JOBS=N limits the parallel compile jobs (default: every processor).
cmake --build build-release --target valtoria -j "${JOBS:-$(nproc)}"
exec build-release/bin/valtoria "$@"
