#!/usr/bin/env bash
# Builds the kit with its benchmarks and runs every benchmark: page turns, peak
# memory of paging, start-up of the programs, the album build, the media layer
# (start of a sound, CPU of a playing tune, clipping), the build of an album of
# phone photos (PHONE_PHOTOS=<count> for a quick run, default 100), the video
# export, the web page export (with the page opened in headless Chromium) and
# the PDF export (PDF_PAGES=<count> for a quick run, default 100), turning a
# photo in the editor and in the build, and the sharing of the web export's
# album to phones.
# Each prints its figures and ratios against baselines measured in the same
# run; a summary of the ratios ends the output.
#
#   scripts/bench.sh            (BUILD_DIR=<folder> picks the build folder, default build-bench;
#                                WEB_PAGES=10 runs the web export on 10 pages, a quick run,
#                                instead of 100)
#
# Needs about 3 GB free in the temporary folder and 15 to 20 minutes; runs best on
# an otherwise idle machine (the figures are medians, and processor times are
# printed beside wall times).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DALBUM_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target page_turn_bench viewer_memory_bench startup_bench \
  minimal_window album Folvane album_build_bench phone_build_bench editor_draft_bench \
  editor_page_list_bench editor_photo_import_bench editor_turn_bench media_bench \
  video_export_bench web_export_bench pdf_export_bench album-web album-share
"$root/scripts/setup.sh" "$root/scripts/test-packages.txt" # the browser of the web benchmark

log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  echo
  echo "=== $*"
  "$@" 2> >(grep -v 'XDG_RUNTIME_DIR' >&2) | tee -a "$log"
}
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
run "$build/bench/viewer/page_turn_bench"
run "$build/bench/viewer/viewer_memory_bench"
run "$build/bench/viewer/startup_bench"
run "$build/bench/albumbuild/album_build_bench"
run "$build/bench/photos/phone_build_bench" "${PHONE_PHOTOS:-100}"
run "$build/bench/editor/editor_draft_bench"
run "$build/bench/editor/editor_page_list_bench"
run "$build/bench/editor/editor_photo_import_bench"
run "$build/bench/editor/editor_turn_bench"
run "$build/bench/media/media_bench"
run "$build/bench/video/video_export_bench"
# The web page export: the small album for the browser's baseline, then the large one.
web_pages=${WEB_PAGES:-100}
run "$build/bench/web/web_export_bench" 10
[ "$web_pages" = 10 ] || run "$build/bench/web/web_export_bench" "$web_pages"
run /usr/bin/python3 "$root/bench/web/browser_bench.py" "$build/bench-web/album-10.html" \
  "$build/bench-web/album-$web_pages.html"
# Sharing to phones: the web benchmark's whole album, shared against album-web,
# then served to eight clients at once against python3 -m http.server.
run /usr/bin/python3 "$root/bench/share/share_bench.py" "$build/kit/album-web" \
  "$build/kit/album-share" "$build/bench-web/album" "$build/bench-share"
# The PDF export: 100 pages of 24 MP photos against cp of the same photos.
run "$build/bench/pdf/pdf_export_bench" "${PDF_PAGES:-100}"

echo
echo "=== Summary"
grep -E '^(RATIO|LIMIT)|ratio build / cp|ratio \(export / cp\)|ratio \(PDF / photos\)|peak memory:|ratio HEIC build|peak memory of the HEIC build|ratio tune / sound|CPU ratio|not measured' "$log" || true
