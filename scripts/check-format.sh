#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says, with
# Debian 12's clang-format 14. The artwork and the fuzz seeds are data.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    format in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' \
                          ':!:assets/**' ':!:fuzz/seeds/**')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
else
  "$format" --dry-run -Werror "${files[@]}"
fi
