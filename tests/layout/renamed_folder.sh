#!/usr/bin/env bash
# A folder that is renamed must fail the configure, not silently drop its part.
set -euo pipefail
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$source_root" && git ls-files -z --cached --others --exclude-standard 2>/dev/null || find . -type f -not -path './build*' -print0) |
  (cd "$source_root" && xargs -0 cp --parents -t "$scratch")
cmake -S "$scratch" -B "$scratch/build-ok" -G Ninja >/dev/null
for folder in tests/viewer albumbuild photos; do
  rm -rf "$scratch/build"
  mv "$scratch/$folder" "$scratch/$folder-renamed"
  if cmake -S "$scratch" -B "$scratch/build" -G Ninja >/dev/null 2>&1; then
    echo "the configure passed with $folder renamed" >&2
    exit 1
  fi
  mv "$scratch/$folder-renamed" "$scratch/$folder"
done
