#!/usr/bin/env bash
# Builds everything with warnings as errors and runs all tests; then builds again with AddressSanitizer
# and UndefinedBehaviorSanitizer, runs all tests and every example station under them, and fuzzes each
# harness briefly (scripts/fuzz.sh). Any sanitizer report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz_seconds="${H2STATION_FUZZ_SECONDS:-10}"
"$root/scripts/ensure-deps.sh"
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8

echo "== Release build, warnings as errors"
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DH2STATION_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$root/build-test" -j"$jobs"
(cd "$root/build-test" && ctest --output-on-failure -j"$jobs")

echo "== Sanitizer build (address, undefined)"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1"
asan="$root/build-asan"
# -O1 with line tables: reports name their lines, and the build and the run both stay quick.
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DH2STATION_WARNINGS_AS_ERRORS=ON \
  -DH2STATION_SANITIZE=ON -DH2STATION_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$asan" -j"$jobs"
(cd "$asan" && ctest --output-on-failure -j"$jobs")

echo "== Every example under the sanitizers"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/data" "$scratch/data"  # the examples name the tables as ../../data/hydrogen/
mkdir "$scratch/examples"
for example in "$root"/examples/*/; do
  if [ -f "$example/paths.txt" ]; then cp -R "$example" "$scratch/examples/"; fi
done
# Runs one example in its scratch copy; prints the end of its console on failure.
run_example() {
  if (cd "$1" && "$2/h2station" paths.txt >console.txt 2>&1); then
    echo "  $(basename "$1"): ok"
  else
    tail -n 40 "$1/console.txt"
    echo "  $(basename "$1"): FAILED under the sanitizers"
    return 1
  fi
}
export -f run_example
find "$scratch/examples" -mindepth 1 -maxdepth 1 -type d -print0 | sort -z |
  xargs -0 -P "$jobs" -I{} bash -c 'run_example "$1" "$2"' _ {} "$asan"

echo "== Fuzzing, ${fuzz_seconds} s per harness"
"$root/scripts/fuzz.sh" "$fuzz_seconds"
