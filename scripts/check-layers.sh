#!/usr/bin/env bash
# Fails on an include that runs against the layers. Includes start at the
# repository root, so the first folder of an included path names its layer:
#   core        nothing of ours
#   files       core (files replaced the crash-safe way, the exports' output file)
#   media       core, files
#   formats     nothing of ours (standard C++): the readers of the picture
#               containers, for photos and pdf alone
#   widgets     core, media (and the compiled-in icons of assets)
#   photos      core, media (its admission rule for picture files), formats
#   albumbuild  core, photos, files
#   samplemedia core
#   audio       core, media
#   cli         core (the export programs' command line)
#   exportfloor core, files, media, widgets, audio, cli, and of the viewer only its page
#               view (viewer/PageView.h): what every export stands on
#   video       core, media, audio, cli, exportfloor: frames and the MP4 writer
#   web         core, media, widgets, audio, photos, cli, exportfloor: the page's
#               markup, style, script and packing; video and web include nothing
#               of each other, and nothing of the viewer (the floor lays the page out)
#   pdf         core, media, widgets, cli, exportfloor, formats: the printed book;
#               never video, web or the viewer
#   share       core, widgets, cli, exportfloor, web: the web export's page served
#               to the phones on the home network; never video or pdf
#   the programs and tools: anything below them; tests and benchmarks: anything
# An entry with a slash names the one file of another layer that may be included.
#
#   scripts/check-layers.sh [root]      (default: this repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# layer: the folders its files may include from, besides its own
declare -A allowed=(
  [core]=""
  [files]="core"
  [media]="core files"
  [widgets]="core media assets"
  [formats]=""
  [photos]="core media formats"
  [albumbuild]="core photos files"
  [samplemedia]="core"
  [audio]="core media"
  [viewer]="core media widgets assets"
  [editor]="core files media widgets photos albumbuild assets"
  [launcher]="core media widgets assets"
  [cli]="core"
  [exportfloor]="core files media widgets audio cli viewer/PageView.h"
  [video]="core media audio cli exportfloor"
  [web]="core media widgets audio photos cli exportfloor"
  [pdf]="core media widgets cli exportfloor formats"
  [share]="core widgets cli exportfloor web"
  [tools]="core media widgets photos albumbuild samplemedia"
  [fuzz]="core"
)

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"${rest#*:}")
    top=${included%%/*}
    if [ "$top" = "$included" ]; then
      echo "$file:$line: \"$included\" does not name its layer (includes start at the root)" >&2
      status=1
      continue
    fi
    [ "$top" = "$layer" ] && continue
    ok=no
    for may in ${allowed[$layer]}; do
      [ "$top" = "$may" ] && ok=yes
      [ "$included" = "$may" ] && ok=yes
    done
    if [ $ok = no ]; then
      echo "$file:$line: $layer may not include \"$included\"" >&2
      status=1
    fi
  done < <(cd "$root" && grep -rnE --include='*.h' --include='*.cpp' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$layer" || true)
done
if [ $status -ne 0 ]; then
  echo "includes against the layers: see docs/ARCHITECTURE.md" >&2
fi
exit $status
