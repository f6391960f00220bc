#!/usr/bin/env bash
# Checks the layering of the sources (scripts/check-layers.py) and the format of every C++ file
# (clang-format, with the repository's .clang-format); builds everything with warnings as errors and
# runs all tests; then builds again with AddressSanitizer and UndefinedBehaviorSanitizer, runs all tests
# and every example station under them, and fuzzes each harness briefly (scripts/fuzz.sh). Any sanitizer
# report fails the run. It runs up to 8 jobs at a time; H2STATION_JOBS=N runs N.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz_seconds="${H2STATION_FUZZ_SECONDS:-10}"
"$root/scripts/ensure-deps.sh"
# Parallel jobs: H2STATION_JOBS, else every core up to 8.
jobs="${H2STATION_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "H2STATION_JOBS must be a whole number of at least 1" >&2
  exit 2
fi
[ -z "${H2STATION_JOBS:-}" ] && [ "$jobs" -gt 8 ] && jobs=8

echo "== Layers and C++ format"
python3 "$root/scripts/check-layers.py"
# Every C++ file of the checkout, committed or not (build folders are ignored).
(cd "$root" && git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  xargs -0 -r clang-format --dry-run --Werror)

echo "== Release build, warnings as errors"
# CI must compare the reference days; elsewhere they are compared when shared/ is beside the checkout.
reference_days=""
if [ -n "${CI:-}" ] || [ -d "$root/../shared/reference/scenarios" ]; then
  reference_days="$root/../shared/reference/scenarios"
fi
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DH2STATION_WARNINGS_AS_ERRORS=ON \
  -DH2STATION_REFERENCE_DAYS="$reference_days" >/dev/null
cmake --build "$root/build-test" -j"$jobs"
(cd "$root/build-test" && ctest --output-on-failure -j"$jobs")

echo "== Sanitizer build (address, undefined)"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1"
asan="$root/build-asan"
# -O1 with line tables: reports name their lines, and the build and the run both stay quick.
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DH2STATION_WARNINGS_AS_ERRORS=ON \
  -DH2STATION_SANITIZE=ON -DH2STATION_BUILD_BENCHMARKS=OFF -DH2STATION_BUILD_PYTHON=OFF \
  -DH2STATION_REFERENCE_DAYS="$reference_days" >/dev/null
cmake --build "$asan" -j"$jobs"
# The whole days of the examples run under the sanitizers once each, through the program, below; the
# tests that run them two or three times over (to compare forms and files) run in the Release build.
(cd "$asan" && ctest --output-on-failure -j"$jobs" -E '^(Examples|Scenarios)/')

echo "== Every example under the sanitizers"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Runs one example station into a scratch folder (examples/ stays clean); prints its messages on failure.
run_example() {
  local name
  name="$(basename "$(dirname "$1")")"
  if "$2/h2station" run "$1" --out "$3/$name" --quiet >"$3/$name.console" 2>&1; then
    echo "  $name: ok"
  else
    tail -n 40 "$3/$name.console"
    echo "  $name: FAILED under the sanitizers"
    return 1
  fi
}
export -f run_example
find "$root/examples" -mindepth 2 -maxdepth 2 -name station.toml -print0 | sort -z |
  xargs -0 -P "$jobs" -I{} bash -c 'run_example "$1" "$2" "$3"' _ {} "$asan" "$scratch"

echo "== Fuzzing, ${fuzz_seconds} s per harness"
"$root/scripts/fuzz.sh" "$fuzz_seconds"
