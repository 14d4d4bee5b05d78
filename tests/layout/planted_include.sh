#!/usr/bin/env bash
# The layer check must refuse an upward include: a copy of the core with one
# planted include of the widgets fails the check, the copy as it is passes.
set -euo pipefail
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$source_root/core" "$source_root/media" "$scratch/"
"$source_root/scripts/check-layers.sh" "$scratch"
echo '#include "widgets/Fonts.h"' >>"$scratch/core/Continuation.cpp"
if "$source_root/scripts/check-layers.sh" "$scratch" 2>"$scratch/said"; then
  echo "an upward include in core passed the check" >&2
  exit 1
fi
grep -q 'core/Continuation.cpp:.*core may not include "widgets/Fonts.h"' "$scratch/said"
# A bare include names no layer: refused too.
cp "$source_root/core/Continuation.cpp" "$scratch/core/Continuation.cpp"
echo '#include "Command.h"' >>"$scratch/media/Command.cpp"
if "$source_root/scripts/check-layers.sh" "$scratch" 2>/dev/null; then
  echo "a bare include passed the check" >&2
  exit 1
fi
# The video export may take the viewer's page view and nothing else of the viewer.
cp "$source_root/media/Command.cpp" "$scratch/media/Command.cpp"
cp -r "$source_root/video" "$scratch/"
"$source_root/scripts/check-layers.sh" "$scratch"
echo '#include "viewer/Album.h"' >>"$scratch/video/Export.cpp"
if "$source_root/scripts/check-layers.sh" "$scratch" 2>"$scratch/said"; then
  echo "the viewer's window included in the video export passed the check" >&2
  exit 1
fi
grep -q 'video/Export.cpp:.*video may not include "viewer/Album.h"' "$scratch/said"
