#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds, starting from a scratch copy of its
# committed corpus (tests/fuzz/corpus/<harness>/, which therefore does not grow), with its dictionary
# tests/fuzz/<harness>.dict where it has one. Every crash, sanitizer
# report, leak, timeout or memory excess is kept as a reproducer in build-fuzz/findings/<harness>/; the
# script prints its path and fails. Replay one with: build-fuzz/tests/fuzz/<harness>_fuzzer FILE
# Usage: scripts/fuzz.sh SECONDS [HARNESS...]   (default: every harness)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "Usage: scripts/fuzz.sh SECONDS [HARNESS...]" >&2
  exit 2
fi
shift
"$root/scripts/ensure-deps.sh"

build="$root/build-fuzz"
# Parallel jobs: H2STATION_JOBS, else every core up to 8.
jobs="${H2STATION_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "H2STATION_JOBS must be a whole number of at least 1" >&2
  exit 2
fi
[ -z "${H2STATION_JOBS:-}" ] && [ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DH2STATION_FUZZ=ON -DH2STATION_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target h2station_fuzzers

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for source in "$root"/tests/fuzz/*_fuzzer.cpp; do
    name="$(basename "$source" .cpp)"
    harnesses+=("${name%_fuzzer}")
  done
fi

for name in "${harnesses[@]}"; do
  if [ ! -x "$build/tests/fuzz/${name}_fuzzer" ] || [ ! -d "$root/tests/fuzz/corpus/$name" ]; then
    echo "No harness $name (needs tests/fuzz/${name}_fuzzer.cpp, its line in tests/fuzz/CMakeLists.txt" \
      "and tests/fuzz/corpus/$name/)" >&2
    exit 2
  fi
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Fuzzes one harness; leaves its log and exit status in the scratch directory.
fuzz_one() {
  local name="$1"
  local findings="$build/findings/$name"
  mkdir -p "$findings" "$scratch/$name"
  cp -R "$root/tests/fuzz/corpus/$name/." "$scratch/$name/"
  touch "$scratch/$name.started"
  # -timeout: one input taking this long is a hang; -rss_limit_mb: a run growing past it is a runaway.
  local status=0
  # A harness's dictionary (tests/fuzz/<harness>.dict), when it has one, offers the fuzzer its words.
  local dictionary=()
  [ -f "$root/tests/fuzz/$name.dict" ] && dictionary=(-dict="$root/tests/fuzz/$name.dict")
  "$build/tests/fuzz/${name}_fuzzer" "${dictionary[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$scratch/$name" >"$scratch/$name.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$name.status"
}

# One harness per core at a time.
echo "Fuzzing ${harnesses[*]} for $seconds s each, $jobs at a time"
for name in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$name" &
done
wait

failed=()
for name in "${harnesses[@]}"; do
  if [ "$(cat "$scratch/$name.status")" = 0 ]; then
    echo "$name: $(grep -E '^stat::number_of_executed_units' "$scratch/$name.log" | awk '{print $2}') inputs, no finding"
  else
    failed+=("$name")
    tail -n 40 "$scratch/$name.log"
    echo "FINDING in $name. Reproducers:"
    find "$build/findings/$name" -type f -newer "$scratch/$name.started" -print | sed 's/^/  /'
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found problems in: ${failed[*]} (reproducers under $build/findings/)"
  exit 1
fi
echo "Fuzzing found nothing in ${#harnesses[@]} harnesses (${seconds} s each)."
