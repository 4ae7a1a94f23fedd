#!/usr/bin/env bash
# Installs what is missing (scripts/setup.sh, only then), builds everything
# and runs every test. Run as root in a checkout a normal user owns, it
# installs as root and builds and tests as that user.
set -euo pipefail
caller="$PWD"
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages
continue_as_checkout_owner "$caller" "$script" "$@"
cmake -S . -B build -G Ninja
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)"
