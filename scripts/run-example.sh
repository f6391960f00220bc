#!/usr/bin/env bash
# Builds h2station and runs one example station (default: bank-only): its outputs go to
# examples/NAME/station-out/.
# Usage: scripts/run-example.sh [example-name]
# The build uses every core; H2STATION_JOBS=N limits it to N jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
example="${1:-bank-only}"
jobs="${H2STATION_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "H2STATION_JOBS must be a whole number of at least 1" >&2
  exit 2
fi
"$root/scripts/ensure-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$jobs" --target h2station
cd "$root"
build/h2station run "examples/$example/station.toml"
