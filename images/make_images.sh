#!/usr/bin/env bash
# Draws the dashboard emblem (a rounded teal hexagon holding a "Q" on a dark tile) and writes
# qnllogo.png (128 px) and favicon.ico beside this script. The icon holds every size Windows
# shows it at: 16, 20, 24 (menus and title bars at 100 %, 125 %, 150 %), 32, 40, 48, 64 (the
# taskbar and Explorer's lists) and 256 px (Explorer's large icons, stored as PNG).
# Needs ImageMagick's convert. Output is byte-for-byte reproducible.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

teal='#0D9488'
ground='#0A0A0A'

# emblem SIZE STROKE OUT: drawn on a 512 grid and scaled down to SIZE; the smaller icons get
# a heavier stroke so the mark stays legible at 16 px.
emblem() {
    local stroke=$2
    convert -size 512x512 xc:none \
        -fill "$ground" -stroke none -draw "roundrectangle 0,0 511,511 104,104" \
        -fill none -stroke "$teal" -strokewidth "$stroke" \
        -draw "stroke-linejoin round polygon 256,62 424,159 424,353 256,450 88,353 88,159" \
        -draw "circle 256,248 256,$((248 - 78))" \
        -draw "stroke-linecap round line 292,290 340,340" \
        -filter Lanczos -resize "$1x$1" \
        -depth 8 -colors 64 \
        -strip -define png:exclude-chunks=date,time,tEXt,zTXt "PNG8:$3"
}

emblem 128 34 "$tmp/logo.png"
icons=()
for size_stroke in 16:56 20:52 24:48 32:44 40:42 48:40 64:38 256:32; do
    emblem "${size_stroke%:*}" "${size_stroke#*:}" "$tmp/${size_stroke%:*}.png"
    icons+=("$tmp/${size_stroke%:*}.png")
done

cp "$tmp/logo.png" "$here/qnllogo.png"
convert "${icons[@]}" "$here/favicon.ico"
