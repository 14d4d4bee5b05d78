#!/usr/bin/env bash
# cmake --install lays out exactly the portable kit under a prefix.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

found=$(cd "$prefix" && find . -type f -o -type l | sort | tr '\n' ' ')
expected="./Beep.wav ./Folvane ./album-pdf ./album-share ./album-video ./album-web ./tool/album ./tool/album-open "
if [ "$found" != "$expected" ]; then
  echo "kit files: '$found', expected '$expected'"; exit 1
fi
for program in Folvane album-video album-web album-pdf album-share tool/album tool/album-open; do
  [ -x "$prefix/$program" ] || { echo "$program is not executable"; exit 1; }
done
# The audio libraries are opened on first use, so that the windows open fast:
# linking them again would load some forty libraries before main.
for program in Folvane tool/album tool/album-open; do
  if readelf -d "$prefix/$program" | grep -E 'NEEDED.*(SDL|sndfile|fluidsynth)'; then
    echo "$program links an audio library at start"; exit 1
  fi
done
# Likewise the phone picture codecs: libheif alone brings four video coders.
for program in Folvane tool/album tool/album-open; do
  if readelf -d "$prefix/$program" | grep -E 'NEEDED.*(heif|webp|lcms)'; then
    echo "$program links a picture codec library at start"; exit 1
  fi
done
# The start-up timing hook is only in builds made for the benchmarks.
for program in Folvane tool/album; do
  if grep -q ALBUM_QUIT_AFTER_FIRST_SHOW "$prefix/$program"; then
    echo "$program reads the start-up timing variable"; exit 1
  fi
done
# The video libraries belong to album-video alone; the viewer runs it as a
# program when the user asks for a video.
for program in Folvane tool/album tool/album-open; do
  if readelf -d "$prefix/$program" | grep -E 'NEEDED.*(libav|libsw)'; then
    echo "$program links an FFmpeg library"; exit 1
  fi
done
readelf -d "$prefix/album-video" | grep -q 'NEEDED.*libavcodec' || { echo "album-video without libavcodec"; exit 1; }
"$prefix/album-video" --help | grep -q 'Usage: album-video' || { echo "album-video --help"; exit 1; }
"$prefix/album-web" --help | grep -q 'Usage: album-web' || { echo "album-web --help"; exit 1; }
"$prefix/album-pdf" --help | grep -q 'Usage: album-pdf' || { echo "album-pdf --help"; exit 1; }
"$prefix/album-share" --help | grep -q 'Usage: album-share' || { echo "album-share --help"; exit 1; }
head -c 12 "$prefix/Beep.wav" | grep -q 'WAVE' || { echo "Beep.wav is not a WAV file"; exit 1; }
echo "kit layout: ok"
