#!/usr/bin/env bash
# Sets everything up (with the browsers of the web page's tests, which the
# programs themselves never need), builds, and runs every test: the checks of
# the tree (the layers' includes, the formatting), a short fuzzing run of the
# album file reader (scripts/fuzz.sh runs it longer), then the whole suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/setup.sh" "$root/scripts/test-packages.txt"
"$root/scripts/check-layers.sh"
"$root/scripts/check-format.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j2
"$root/scripts/fuzz.sh" 30
cd "$root/build"
ctest --output-on-failure -j2 "$@"
