#!/usr/bin/env bash
# Sets everything up, builds the kit and starts the editor Folvane in it, so the
# album folder, tool/album and Beep.wav all resolve in the kit folder.
#
#   ./scripts/run.sh            the editor
#   ./scripts/run.sh --sample   a sample album built into build/sample/ from
#                               media made on the spot, opened in the viewer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sample=no
case "${1:-}" in
  "") ;;
  --sample) sample=yes ;;
  *)
    echo "usage: $0 [--sample]" >&2
    exit 2
    ;;
esac
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j2
kit="$root/build/kit"
if [ "$sample" = yes ]; then
  # The viewer finds its album through the current directory, as one the
  # editor built would be started.
  album=$("$root/build/tools/make_sample_album" "$root/build/sample" "$kit/tool/album")
  echo "Sample album in $album"
  cd "$album"
  exec ./ｱﾙﾊﾞﾑ
fi
cd "$kit"
exec ./Folvane
