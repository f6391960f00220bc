#!/usr/bin/env bash
# Builds everything with warnings as errors and runs all tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/ensure-deps.sh"
# CI must compare the reference days; elsewhere they are compared when shared/ is beside the checkout.
reference_days=""
if [ -n "${CI:-}" ] || [ -d "$root/../shared/reference/scenarios" ]; then
  reference_days="$root/../shared/reference/scenarios"
fi
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DH2STATION_WARNINGS_AS_ERRORS=ON \
  -DH2STATION_REFERENCE_DAYS="$reference_days" >/dev/null
cmake --build "$root/build-test" -j"$(nproc)"
cd "$root/build-test"
ctest --output-on-failure -j"$(nproc)"
