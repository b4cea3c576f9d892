#!/usr/bin/env bash
# Replays every fuzz target's corpus and malformed samples, then fuzzes them
# all for at most the given number of seconds in total. A target built from
# fuzz/<reader>.cpp (named <reader> or fuzz_<reader>) replays
# fuzz/corpus/<reader>/ and each folder of tests/malformed/ that
# fuzz/<reader>.malformed names, one per line.
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${1:-build-asan/fuzz}
BUDGET=${2:-10}
[ -d "$DIR" ] || { echo "no fuzz targets"; exit 0; }
mapfile -t targets < <(find "$DIR" -maxdepth 1 -type f -executable | sort)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }
per=$(( BUDGET / ${#targets[@]} ))
[ "$per" -ge 1 ] || per=1
passed=0
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  reader=${name#fuzz_}
  inputs=()
  [ -d "fuzz/corpus/$reader" ] && inputs+=("fuzz/corpus/$reader")
  if [ -f "fuzz/$reader.malformed" ]; then
    while read -r folder; do
      [ -n "$folder" ] && [ -d "tests/malformed/$folder" ] && inputs+=("tests/malformed/$folder")
    done < "fuzz/$reader.malformed"
  fi
  work=$(mktemp -d)
  if [ ${#inputs[@]} -gt 0 ]; then
    "$target" -runs=0 "${inputs[@]}" >/dev/null 2>"$work/replay.log" || { echo "FAIL replay $name"; cat "$work/replay.log" | tail -30; failed=$((failed+1)); continue; }
  fi
  if "$target" -max_total_time="$per" -timeout=5 -rss_limit_mb=2048 "$work" "${inputs[@]}" >/dev/null 2>"$work/fuzz.log"; then
    passed=$((passed+1))
  else
    echo "FAIL fuzz $name"; tail -40 "$work/fuzz.log"; failed=$((failed+1))
  fi
  rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
