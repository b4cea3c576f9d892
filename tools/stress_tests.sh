#!/usr/bin/env bash
# Runs tests again and again while every core of the machine is kept busy by
# other work (stress-ng), and counts the failures of each test. A test whose
# outcome depends on how fast the machine runs shows up here; CI does not run
# this script.
#
#   tools/stress_tests.sh [options]
#     -b DIR      the build tree (default: build)
#     -n RUNS     runs of the chosen tests (default: 20)
#     -R REGEX    the tests whose names match (ctest -R); default: the tests
#                 that start processes, threads, a network transport or the
#                 real program, or that wait on the clock
#     -L LABEL    the tests of a ctest label instead (e.g. "network games")
#     -E REGEX    leaves out the tests whose names match (ctest -E)
#     -j JOBS     tests at once (default: the cores the tests may use)
#     -w WORKERS  stress-ng's busy workers (default: every core of the machine)
#     -m MINUTES  stops after this long whatever is left (default: 120)
#     --two-cores the tests may use cores 0 and 1 only (taskset -c 0,1), the
#                 busy workers still run on every core
#     --no-load   no busy workers (to compare with a quiet run)
#
# The report: for each run the tests that failed, then each failing test
# with its count; the exit code is 1 when any run failed. The output of the
# failed runs stays in <build>/stress/<time>-<process>/ for a look.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build
RUNS=20
# The tests that start processes, threads, network connections or the real
# program, or wait on a clock: the real program's runs, the network games,
# the peers over ENet, the transport, FTP, music streaming, started programs,
# shared memory, the registry's writers, the editor link, the lobbies, the
# loading screen and the link keeper.
REGEX='^(ProgramRun|ProgramPlay|LoopbackGames|NetGamePeers|HeldOrNot/NetGamePeersLoading|UploadPeers|NetPeers|Backends/TransportTest|EnetTransport|FtpModuleTest|Forms/FtpListingTest|MusicTest|FileLibraryTest|HostileOverlay|SharedMemory|RegistryStore|EditorLink|HostLobby|ClientLobbyTest|ClientSessionList|LobbyWiring|LoadingScreenTest|FlowPictureTest)\.'
LABEL=""
EXCLUDE=""
JOBS=""
WORKERS=$(nproc)
MINUTES=120
TWO_CORES=0
LOAD=1

while [ $# -gt 0 ]; do
  case "$1" in
    -b) BUILD=$2; shift 2 ;;
    -n) RUNS=$2; shift 2 ;;
    -R) REGEX=$2; shift 2 ;;
    -L) LABEL=$2; REGEX=""; shift 2 ;;
    -E) EXCLUDE=$2; shift 2 ;;
    -j) JOBS=$2; shift 2 ;;
    -w) WORKERS=$2; shift 2 ;;
    -m) MINUTES=$2; shift 2 ;;
    --two-cores) TWO_CORES=1; shift ;;
    --no-load) LOAD=0; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "stress_tests.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
  echo "stress_tests.sh: no build tree in $BUILD (build it first)" >&2
  exit 2
fi

if [ "$LOAD" -eq 1 ] && ! command -v stress-ng >/dev/null 2>&1; then
  echo "Installing stress-ng"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng ||
    { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng; }
fi

PIN=()
if [ "$TWO_CORES" -eq 1 ]; then
  PIN=(taskset -c 0,1)
  : "${JOBS:=2}"
fi
: "${JOBS:=$(nproc)}"

export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

SELECT=()
[ -n "$REGEX" ] && SELECT+=(-R "$REGEX")
[ -n "$LABEL" ] && SELECT+=(-L "$LABEL")
[ -n "$EXCLUDE" ] && SELECT+=(-E "$EXCLUDE")

LOGS="$BUILD/stress/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$LOGS"

STRESS_PID=""
CTEST_PID=""
stop_load() {
  if [ -n "$STRESS_PID" ] && kill -0 "$STRESS_PID" 2>/dev/null; then
    kill -TERM "$STRESS_PID" 2>/dev/null || true
    wait "$STRESS_PID" 2>/dev/null || true
  fi
  STRESS_PID=""
}
# Interrupted: the running ctest and every test it started (its own process
# group), then the busy workers.
stop_all() {
  if [ -n "$CTEST_PID" ]; then kill -TERM -- "-$CTEST_PID" 2>/dev/null || true; fi
  stop_load
  exit 130
}
trap stop_load EXIT
trap stop_all INT TERM

if [ "$LOAD" -eq 1 ]; then
  # Busy workers on every core for at most the run's time; they end by
  # themselves even if this script is killed.
  stress-ng --cpu "$WORKERS" --cpu-method matrixprod --timeout "${MINUTES}m" --quiet &
  STRESS_PID=$!
fi

echo "== $RUNS runs of ${REGEX:-label $LABEL} in $BUILD, $JOBS at once$([ "$TWO_CORES" -eq 1 ] && echo ', on cores 0 and 1')$([ "$LOAD" -eq 1 ] && echo ", $WORKERS busy workers")"
declare -A FAILS=()
failed_runs=0
deadline=$((SECONDS + MINUTES * 60))
run=0
for ((run = 1; run <= RUNS; ++run)); do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "stopped after $((run - 1)) runs: $MINUTES minutes are up"
    break
  fi
  log="$LOGS/run-$run.log"
  started=$SECONDS
  status=0
  setsid "${PIN[@]}" ctest --test-dir "$BUILD" -j "$JOBS" --timeout 900 --output-on-failure "${SELECT[@]}" >"$log" 2>&1 &
  CTEST_PID=$!
  wait "$CTEST_PID" || status=$?
  CTEST_PID=""
  total=$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\)/\1/p' "$log" | tail -1)
  failures=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(.*\))$/\1 (\2)/p')
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    echo "run $run: $((SECONDS - started)) s, ${total:-?} tests, failed:"
    while IFS= read -r line; do
      [ -z "$line" ] && continue
      echo "    $line"
      name=${line% (*}
      FAILS["$name"]=$(( ${FAILS["$name"]:-0} + 1 ))
    done <<<"$failures"
    [ -z "$failures" ] && echo "    (ctest ended with $status; see $log)"
  else
    echo "run $run: $((SECONDS - started)) s, ${total:-?} tests, all passed"
    rm -f "$log"
  fi
done
stop_load

echo "== $((run - 1)) runs, $failed_runs with failures"
for name in "${!FAILS[@]}"; do
  echo "  ${FAILS[$name]}  $name"
done | sort -rn
[ "$failed_runs" -eq 0 ]
