#!/bin/sh
# Regenerates every PNG under assets/ from its SVG source. The PNGs are kept
# in the repository, so the build never needs this; run it after editing an SVG.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

# -strip drops time stamps, so an unchanged source renders to identical bytes.
picture() { # svg png width height
    rsvg-convert -w "$3" -h "$4" "$here/$1" -o "$here/$2.tmp.png"
    convert "$here/$2.tmp.png" -alpha off -strip "PNG24:$here/$2"
    rm -f "$here/$2.tmp.png"
}

# Icons keep the 256-colour palette of classic window icons, with one
# transparent entry: alpha is cut at one half instead of blended. Each is also
# written as XPM, the form compiled into the programs: Qt reads XPM without an
# image decoder, so showing the first window loads none.
icon() { # svg png xpm array-name
    rsvg-convert -w 32 -h 32 "$here/$1" -o "$here/$2.tmp.png"
    convert "$here/$2.tmp.png" -channel A -threshold 50% +channel -colors 255 -strip "PNG8:$here/$2"
    rm -f "$here/$2.tmp.png"
    convert "$here/$2" "$here/$3.tmp.xpm"
    sed "s/^static const char \*.*\[\] = {/static const char* const $4[] = {/" "$here/$3.tmp.xpm" >"$here/$3"
    rm -f "$here/$3.tmp.xpm"
}

picture album/cover.svg album/cover.png 301 379
picture album/book.svg album/book.png 531 379
icon album/icon.svg album/icon.png album/icon.xpm album_icon_xpm
icon folvane/icon.svg folvane/icon.png folvane/icon.xpm folvane_icon_xpm
