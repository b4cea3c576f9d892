#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh          the GCC tree
#   ./test.sh --all    also the clang tree with AddressSanitizer and
#                      UndefinedBehaviorSanitizer, and the fuzz targets
set -euo pipefail
cd "$(dirname "$0")"
tools/packages.sh

ALL=0
if [ "${1:-}" = "--all" ]; then ALL=1; fi
# JOBS=N limits the parallel compile jobs and tests (default: every processor).
JOBS=${JOBS:-$(nproc)}

export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy
# Leaks inside system libraries (Mesa, fontconfig, SDL, OpenAL) are not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

# Prints the phase, the seconds since the script started and the processor
# time (user, system) its commands have taken so far.
# (times runs in this shell: in a command substitution it would count only the
# subshell's own children.)
phase() {
  local t
  times > "${TMPDIR:-/tmp}/valtoria-times.$$"
  t=$(tail -n 1 "${TMPDIR:-/tmp}/valtoria-times.$$"); rm -f "${TMPDIR:-/tmp}/valtoria-times.$$"
  echo "== [${SECONDS}s, processor ${t}] $*"
}

# Both trees carry line tables only: enough for every stack trace and report,
# and compile each target's sources in batches (unity build: about a quarter
# less processor time than file by file; a tree of your own without
# -DVALTORIA_UNITY=ON rebuilds only the file you change).
# The GCC tree also builds every benchmark (they are not run here).
phase "GCC tree: build (with the benchmarks)"
CC=gcc CXX=g++ cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALTORIA_DEBUG_INFO=lines \
  -DVALTORIA_UNITY=ON -DVALTORIA_BENCH=ON
cmake --build build -j "$JOBS"
# The batches hide a source that uses a name without including its header: the
# sources changed lately (see the script) are compiled again, each on its own.
phase "GCC tree: the changed sources compiled on their own"
.ci/compile_changed.py build -j "$JOBS"
phase "GCC tree: tests"
ctest --test-dir build -j "$JOBS" --timeout 600 --output-on-failure

if [ "$ALL" -eq 1 ]; then
  phase "clang tree (AddressSanitizer, UndefinedBehaviorSanitizer, fuzz targets): build"
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVALTORIA_SANITIZE=ON -DVALTORIA_FUZZ=ON -DVALTORIA_DEBUG_INFO=lines -DVALTORIA_UNITY=ON
  cmake --build build-asan -j "$JOBS"
  phase "clang tree: tests"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j "$JOBS" --timeout 900 --output-on-failure
  phase "fuzz targets: corpus replay and short runs"
  tools/run_fuzz.sh build-asan/fuzz 10
fi
phase "done"
