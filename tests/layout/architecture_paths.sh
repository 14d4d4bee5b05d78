#!/usr/bin/env bash
# Every path docs/ARCHITECTURE.md names in backticks exists in the tree.
set -euo pipefail
root=$1
page="$root/docs/ARCHITECTURE.md"
missing=0
named=0
while IFS= read -r path; do
  named=$((named + 1))
  if [ ! -e "$root/$path" ]; then
    echo "docs/ARCHITECTURE.md names $path, which does not exist" >&2
    missing=1
  fi
done < <(grep -oE '`[A-Za-z0-9_./-]+/[A-Za-z0-9_./-]*`' "$page" | tr -d '`' | sort -u)
[ "$named" -gt 0 ] || { echo "no paths found in $page" >&2; exit 1; }
exit $missing
