#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are present. As root it installs what is missing;
# otherwise it prints the exact install line and fails.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libtomlplusplus-dev libcli11-dev
  clang clang-format libclang-rt-14-dev
  pybind11-dev python3-dev python3-numpy python3-pandas python3-matplotlib python3-pytest
  python3-distributed python3-jsonschema chromium chromium-driver locales
  python3-flask python3-tomlkit python3-selenium
  python3-plotly python3-tqdm python3-setuptools python3-pybind11 python3-venv python3-pip mypy
  mkdocs mkdocs-material help2man python3-nbconvert python3-ipykernel)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  exit 1
fi
