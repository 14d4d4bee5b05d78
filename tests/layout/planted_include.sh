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
# The video export takes nothing of the viewer's windows (the floor draws its pages).
cp "$source_root/media/Command.cpp" "$scratch/media/Command.cpp"
cp -r "$source_root/video" "$scratch/"
"$source_root/scripts/check-layers.sh" "$scratch"
echo '#include "viewer/Album.h"' >>"$scratch/video/Export.cpp"
if "$source_root/scripts/check-layers.sh" "$scratch" 2>"$scratch/said"; then
  echo "the viewer's window included in the video export passed the check" >&2
  exit 1
fi
grep -q 'video/Export.cpp:.*video may not include "viewer/Album.h"' "$scratch/said"
# The exports stand side by side on their floor: the web page may not take
# anything of the video export, nor the video of the web page.
cp "$source_root/video/Export.cpp" "$scratch/video/Export.cpp"
cp -r "$source_root/exportfloor" "$source_root/web" "$scratch/"
"$source_root/scripts/check-layers.sh" "$scratch"
echo '#include "video/Mp4Writer.h"' >>"$scratch/web/Export.cpp"
if "$source_root/scripts/check-layers.sh" "$scratch" 2>"$scratch/said"; then
  echo "the video export included in the web export passed the check" >&2
  exit 1
fi
grep -q 'web/Export.cpp:.*web may not include "video/Mp4Writer.h"' "$scratch/said"
cp "$source_root/web/Export.cpp" "$scratch/web/Export.cpp"
echo '#include "web/Html.h"' >>"$scratch/video/Export.cpp"
if "$source_root/scripts/check-layers.sh" "$scratch" 2>"$scratch/said"; then
  echo "the web export included in the video export passed the check" >&2
  exit 1
fi
grep -q 'video/Export.cpp:.*video may not include "web/Html.h"' "$scratch/said"
# Paper and the web page set the page from the floor's look of it: the viewer's
# page view is no longer theirs to include.
cp "$source_root/video/Export.cpp" "$scratch/video/Export.cpp"
cp -r "$source_root/pdf" "$scratch/"
"$source_root/scripts/check-layers.sh" "$scratch"
for planted in pdf/Book.cpp web/PageDocument.cpp; do
  echo '#include "viewer/PageView.h"' >>"$scratch/$planted"
  if "$source_root/scripts/check-layers.sh" "$scratch" 2>"$scratch/said"; then
    echo "the viewer's page view included in $planted passed the check" >&2
    exit 1
  fi
  grep -q "$planted:.*${planted%%/*} may not include \"viewer/PageView.h\"" "$scratch/said"
  cp "$source_root/$planted" "$scratch/$planted"
done
