#!/usr/bin/env bash
# Renders the launcher page images and the application icons from their SVG sources
# (rsvg-convert, from librsvg2-bin). Run after editing any .svg of this folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cd "$here"
rsvg-convert -w 256 -h 256 app-icon.svg -o app-icon.png
rsvg-convert -w 256 -h 256 orva-mark.svg -o orva-mark.png
rsvg-convert -w 504 -h 360 brivane.svg -o brivane.png
for size in 48 128 256; do
    dir="$root/packaging/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert -w "$size" -h "$size" app-icon.svg -o "$dir/orva-agenda.png"
done
mkdir -p "$root/packaging/icons/hicolor/scalable/apps"
cp app-icon.svg "$root/packaging/icons/hicolor/scalable/apps/orva-agenda.svg"
