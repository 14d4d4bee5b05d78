#!/usr/bin/env bash
# The Debian package holds the kit in /usr/lib/folvane, the folvane command,
# the desktop entries, the album type, the icons, the manual pages and its
# documents, nothing else; it declares what it needs, runs no scripts of its
# own, and passes lintian, desktop-file-validate and appstreamcli.
set -euo pipefail
build=$1
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/folvane_*.deb)

files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' ')
# The video, web page and PDF exports and the sharing to phones are commands
# of their own.
expected=$(sort <<'EOF' | tr '\n' ' '
./usr/bin/album-pdf
./usr/bin/album-share
./usr/bin/album-video
./usr/bin/album-web
./usr/bin/folvane
./usr/lib/folvane/Beep.wav
./usr/lib/folvane/Folvane
./usr/lib/folvane/folvane-desktop
./usr/lib/folvane/tool/album
./usr/lib/folvane/tool/album-open
./usr/share/applications/folvane-album.desktop
./usr/share/applications/folvane.desktop
./usr/share/doc/folvane/changelog.gz
./usr/share/doc/folvane/copyright
./usr/share/icons/hicolor/32x32/apps/folvane-album.png
./usr/share/icons/hicolor/32x32/apps/folvane.png
./usr/share/icons/hicolor/scalable/apps/folvane-album.svg
./usr/share/icons/hicolor/scalable/apps/folvane.svg
./usr/share/man/ja/man1/album-pdf.1.gz
./usr/share/man/ja/man1/album-share.1.gz
./usr/share/man/ja/man1/album-video.1.gz
./usr/share/man/ja/man1/album-web.1.gz
./usr/share/man/ja/man1/album.1.gz
./usr/share/man/ja/man1/folvane.1.gz
./usr/share/man/man1/album-pdf.1.gz
./usr/share/man/man1/album-share.1.gz
./usr/share/man/man1/album-video.1.gz
./usr/share/man/man1/album-web.1.gz
./usr/share/man/man1/album.1.gz
./usr/share/man/man1/folvane.1.gz
./usr/share/metainfo/org.example.folvane.metainfo.xml
./usr/share/mime/packages/folvane.xml
EOF
)
if [ "$files" != "$expected" ]; then
  echo "package files: '$files'"; echo "expected:      '$expected'"; exit 1
fi

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsndfile1 \
              timgm6mb-soundfont fonts-ipafont-mincho fonts-ipafont-gothic qt6-qpa-plugins \
              qt6-translations-l10n libheif1 libwebp7 libwebpdemux2 liblcms2-2; do
  case "$depends" in
    *"$needed"*) ;;
    *) echo "Depends lacks $needed: $depends"; exit 1 ;;
  esac
done
for video in libavcodec libavformat libswscale libswresample libfluidsynth; do
  case "$depends" in *"$video"*) ;; *) echo "Depends lacks $video: $depends"; exit 1 ;; esac
done
for pdf in libcairo2 libpango-1.0 librsvg2 libqpdf; do
  case "$depends" in *"$pdf"*) ;; *) echo "Depends lacks $pdf: $depends"; exit 1 ;; esac
done
for share in libmicrohttpd12 libqrencode4 libqt6network6; do
  case "$depends" in *"$share"*) ;; *) echo "Depends lacks $share: $depends"; exit 1 ;; esac
done
[ "$(dpkg-deb --field "$deb" Package)" = folvane ] || { echo "package name"; exit 1; }
# The MIME and desktop databases are rebuilt by the triggers of the packages
# that own them; a script of ours would only duplicate that.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || { echo "control files: '$control'"; exit 1; }

for tool in lintian desktop-file-validate appstreamcli; do
  command -v $tool >/dev/null || { echo "no $tool: lint skipped"; exit 77; }
done
lint=$(lintian --fail-on error "$deb" 2>&1) || { echo "$lint"; echo "lintian reports errors"; exit 1; }
echo "$lint" | grep -v 'root privileges' || true

root="$out/root"
dpkg-deb -x "$deb" "$root"
for entry in "$root"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || { echo "desktop-file-validate: $entry"; exit 1; }
done
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
  { echo "appstreamcli validate failed"; exit 1; }
echo "debian package: ok"
