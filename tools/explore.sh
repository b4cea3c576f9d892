#!/usr/bin/env bash
# Exploration runs of the real program: pictures every N frames of a scripted
# game, to find where a frame script's clicks go. Not tests: CTest never runs
# them.
#
#   tools/explore.sh play   EVERY FOLDER [SCRIPT]   the first month from the main menu
#   tools/explore.sh battle EVERY FOLDER [SCRIPT]   a land battle fought in first person
#   tools/explore.sh end    EVERY FOLDER [SCRIPT]   a late save played to the end screen
#   tools/explore.sh words  FOLDER                  cuts the title line's words out of
#                                                   every picture in FOLDER
#
# SCRIPT is a file of frame-script lines added to the run's own. Further
# settings stay environment variables (see each run's comment in
# tests/app/program_*_test.cpp): VALTORIA_PLAY_LAST, VALTORIA_BATTLE_LAST,
# VALTORIA_END_LAST, VALTORIA_END_EARLIER, VALTORIA_*_DRAW_EVERY, ...
# BUILD names the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

usage() { sed -n '2,16p' "$0" >&2; exit 2; }
[ $# -ge 2 ] || usage
kind=$1
run() {  # program, test name
  exec "$BUILD/bin/$1" --gtest_also_run_disabled_tests --gtest_filter="$2"
}
case "$kind" in
  play|battle|end)
    [ $# -ge 3 ] || usage
    upper=$(echo "$kind" | tr a-z A-Z)
    mkdir -p "$3"
    export "VALTORIA_${upper}_EXPLORE=$2" "VALTORIA_${upper}_SHOTS=$(realpath "$3")"
    if [ $# -ge 4 ]; then export "VALTORIA_${upper}_SCRIPT=$(realpath "$4")"; fi
    case "$kind" in
      play) run test_app_play ProgramPlay.DISABLED_Explore ;;
      battle) run test_app_fps ProgramBattle.DISABLED_Explore ;;
      end) run test_app_end ProgramEnd.DISABLED_Explore ;;
    esac ;;
  words)
    export VALTORIA_TITLE_WORDS=$(realpath "$2")
    run test_app_game ProgramGame.DISABLED_TitleWords ;;
  *) usage ;;
esac
