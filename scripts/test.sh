#!/usr/bin/env bash
# Sets everything up (with the browsers of the web page's tests, which the
# programs themselves never need), builds, and runs every test: the checks of
# the tree (the layers' includes, the formatting), a short fuzzing run of the
# album file reader (scripts/fuzz.sh runs it longer), then the whole suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/setup.sh" "$root/scripts/test-packages.txt"
# npm comes with some builds of Node and is a package of its own in Debian's.
command -v npm >/dev/null || "$root/scripts/setup.sh" <(echo npm)
# The accessibility checker the browser tests load, at the version its lock file pins.
(cd "$root/tests/web" && npm ci --no-audit --no-fund --omit-lockfile-registry-resolved)
"$root/scripts/check-layers.sh"
"$root/scripts/check-format.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j2
"$root/scripts/fuzz.sh" 30
cd "$root/build"
ctest --output-on-failure -j2 "$@"
