#!/usr/bin/env bash
# Fuzzes the album file reader with libFuzzer for the given seconds (default 60).
# Crashes are written to fuzz/crashes/; keep each as a case in fuzz/seeds/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/setup.sh"
build="$root/build-fuzz"
CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null
corpus="$build/corpus"
mkdir -p "$corpus" "$root/fuzz/crashes"
"$build/make_seeds" "$corpus"
cp "$root"/fuzz/seeds/* "$corpus"/ 2>/dev/null || true
"$build/album_reader_fuzz" "$corpus" -max_total_time="$seconds" -max_len=65536 \
  -rss_limit_mb=512 -malloc_limit_mb=256 -timeout=5 -print_final_stats=1 \
  -artifact_prefix="$root/fuzz/crashes/" 2>&1 | grep -E '^(#[0-9]+[[:space:]]+DONE|stat::|==|SUMMARY|Done)' | tail -n 30
