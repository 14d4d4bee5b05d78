#!/usr/bin/env bash
# The installed editor, started in an empty folder that has no tool/album,
# builds an album whose viewer is the installed one. Drives the real window
# under Xvfb: types a page text and presses the build button.
set -euo pipefail
build=$1
for tool in xvfb-run xdotool; do
  command -v $tool >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/installed"
start="$work/start"
mkdir -p "$start"
cmake --install "$build" --prefix "$prefix" >/dev/null

cat > "$work/drive.sh" <<'DRIVE'
set -eu
cd "$1"
"$2/Folvane" &
editor=$!
window=$(timeout 30 xdotool search --sync --name '^Folvane$' | head -n 1)
# Text4, the page text box, then the build button "アルバム作成" (window pixels).
xdotool mousemove --window "$window" 300 120 click 1
sleep 0.3
xdotool type --delay 20 hello
sleep 0.3
xdotool mousemove --window "$window" 124 440 click 1
for _ in $(seq 1 100); do
  kill -0 $editor 2>/dev/null || exit 0
  sleep 0.2
done
kill $editor
echo "the editor did not end after the build"
exit 1
DRIVE
SDL_AUDIODRIVER=dummy xvfb-run -a bash "$work/drive.sh" "$start" "$prefix"

album="$start/ｱﾙﾊﾞﾑ"
cmp "$album/ｱﾙﾊﾞﾑ" "$prefix/tool/album" || { echo "the album's viewer is not the installed one"; exit 1; }
[ -x "$album/ｱﾙﾊﾞﾑ" ] || { echo "the album's viewer lost its run bit"; exit 1; }
[ "$(od -An -c "$album/data.pgb" | tr -s ' ')" = "$(printf '\r\n\r\n\r\n1\r\nhello\r\n' | od -An -c | tr -s ' ')" ] ||
  { echo "unexpected data.pgb:"; od -c "$album/data.pgb"; exit 1; }
echo "installed viewer: ok"
