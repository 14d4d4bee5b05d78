#!/usr/bin/env bash
# Builds the Debian package folvane_<version>_<arch>.deb into build/package/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j2
cpack --config "$root/build/CPackConfig.cmake" -B "$root/build/package" >/dev/null
ls "$root"/build/package/folvane_*.deb
