#!/usr/bin/env bash
# The Debian package holds the kit in /usr/lib/folvane, the folvane command,
# the desktop entry and the icons, nothing else, and declares what it needs.
set -euo pipefail
build=$1
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/folvane_*.deb)

files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' ')
# The video export is a command of its own, and it brings FFmpeg's libraries.
case " $files" in *" ./usr/bin/album-video "*) ;; *) echo "no /usr/bin/album-video"; exit 1 ;; esac
files=${files/.\/usr\/bin\/album-video /}
expected="./usr/bin/folvane ./usr/lib/folvane/Beep.wav ./usr/lib/folvane/Folvane ./usr/lib/folvane/folvane-desktop ./usr/lib/folvane/tool/album ./usr/share/applications/folvane.desktop ./usr/share/icons/hicolor/32x32/apps/folvane.png ./usr/share/icons/hicolor/scalable/apps/folvane.svg "
if [ "$files" != "$expected" ]; then
  echo "package files: '$files'"; echo "expected:      '$expected'"; exit 1
fi

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsndfile1 \
              timgm6mb-soundfont fonts-ipafont-mincho fonts-ipafont-gothic qt6-qpa-plugins; do
  case "$depends" in
    *"$needed"*) ;;
    *) echo "Depends lacks $needed: $depends"; exit 1 ;;
  esac
done
for video in libavcodec libavformat libswscale libswresample libfluidsynth; do
  case "$depends" in *"$video"*) ;; *) echo "Depends lacks $video: $depends"; exit 1 ;; esac
done
[ "$(dpkg-deb --field "$deb" Package)" = folvane ] || { echo "package name"; exit 1; }
echo "debian package: ok"
