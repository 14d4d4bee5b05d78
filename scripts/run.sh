#!/usr/bin/env bash
# Sets everything up, builds the kit and starts the editor Folvane in it, so the
# album folder, tool/album and Beep.wav all resolve in the kit folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j2
kit="$root/build/kit"
if [ ! -x "$kit/Folvane" ]; then
  echo "Built the kit in $kit; the editor is not part of it yet (it would start $kit/Folvane)."
  exit 0
fi
cd "$kit"
exec ./Folvane
