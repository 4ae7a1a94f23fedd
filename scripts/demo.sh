#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it the way a front end does:
# the version answer, then the parameter list, with a private home folder so
# nothing of the user's is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build

out="${1:-$PWD/demo-output}"
mkdir -p "$out/home"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share"
echo "== version" >&2
./build/brennix-bridge version --path="$out" || true
echo "== params of the connection group" >&2
./build/brennix-bridge params --group=connection --path="$out" || true
echo "Status files and logs are in $out" >&2
