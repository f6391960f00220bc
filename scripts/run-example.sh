#!/usr/bin/env bash
# Builds h2station and runs one example station (default: bank-only): its outputs go to
# examples/NAME/station-out/.
# Usage: scripts/run-example.sh [example-name]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
example="${1:-bank-only}"
"$root/scripts/ensure-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target h2station
cd "$root"
build/h2station run "examples/$example/station.toml"
