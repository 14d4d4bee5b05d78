#!/bin/sh
# Started from the desktop menu: albums land in the user's Pictures folder,
# or in the home folder when there is none.
dir=$(xdg-user-dir PICTURES 2>/dev/null)
if [ -z "$dir" ] || [ "$dir" = "$HOME" ] || [ ! -d "$dir" ]; then
  dir=${HOME:-/}
fi
cd "$dir" || exit 1
exec /usr/lib/folvane/Folvane
