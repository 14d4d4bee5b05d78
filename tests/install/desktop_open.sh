#!/usr/bin/env bash
# Installed in a scratch root, the package makes an album's data.pgb a
# document of the album type, opened by the album desktop entry, whose command
# starts the installed viewer in the album folder. xdg-mime runs with no
# desktop environment set, on its generic path: the MIME lookup tool for the
# type, the desktop database for the default entry. That lookup tool ignores
# the case of names; GIO, which file managers use, asks for the exact name.
set -euo pipefail
build=$1
for tool in xdg-mime mimetype gio update-mime-database update-desktop-database; do
  command -v $tool >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
share="$root/usr/share"
cmake --install "$build" --component deb --prefix "$root/usr" >/dev/null

# Only the scratch folders: no desktop, no user or system settings.
xdg() {
  env -i PATH="$PATH" LANG=C.UTF-8 HOME="$work/home" XDG_DATA_DIRS="$share" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CONFIG_DIRS="$work/etc/xdg" "$@"
}
xdg update-mime-database "$share/mime"
xdg update-desktop-database "$share/applications"
gio_type() { xdg gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }

album="$work/夏の 思い出/ｱﾙﾊﾞﾑ"
mkdir -p "$album/sozai" "$work/other"
printf '\r\n\r\n\r\n1\r\nhello\r\n' > "$album/data.pgb"
cp "$album/data.pgb" "$work/other/DATA.PGB"
cp "$album/data.pgb" "$work/other/notes.txt"

type=application/x-folvane-album
fails=0
check() { # what, got, expected
  [ "$2" = "$3" ] || { echo "$1: '$2', expected '$3'"; fails=1; }
}
check "type of data.pgb" "$(xdg xdg-mime query filetype "$album/data.pgb")" $type
check "type of notes.txt" "$(xdg xdg-mime query filetype "$work/other/notes.txt")" text/plain
check "GIO's type of data.pgb" "$(gio_type "$album/data.pgb")" $type
check "GIO's type of DATA.PGB" "$(gio_type "$work/other/DATA.PGB")" text/plain
check "default for the album type" "$(xdg xdg-mime query default $type)" folvane-album.desktop
check "the album type's parent" \
  "$(sed -n "s|^$type text/plain$|text/plain|p" "$share/mime/subclasses")" text/plain
[ $fails -eq 0 ] || exit 1

# What a file manager runs on a double-click: the entry's command, %f being
# the file. The installed viewer is replaced by a stand-in that writes where
# it was started.
command=$(sed -n 's/^Exec=//p' "$share/applications/folvane-album.desktop")
program=$root${command%% *}
check "the entry's arguments" "${command#* }" %f
[ -x "$program" ] || { echo "the entry's program is not installed: $command"; exit 1; }
viewer="$(dirname "$program")/album"
printf '#!/bin/sh\npwd -P > "%s"\n' "$work/started-in" > "$viewer"
xdg env QT_QPA_PLATFORM=offscreen "$program" "$album/data.pgb"
for _ in $(seq 1 100); do
  [ -s "$work/started-in" ] && break
  sleep 0.1
done
check "the viewer started in" "$(cat "$work/started-in" 2>/dev/null)" "$(cd "$album" && pwd -P)"
[ $fails -eq 0 ] || exit 1
echo "album opens from the file manager: ok"
