#!/usr/bin/env bash
# Redraws packaging/windows/umorvek.ico, the Windows programs' icon, from
# packaging/umorvek.svg: every size Windows asks for, from the 16-pixel list
# icon to the 256-pixel tile. Run it after changing the drawing and commit
# the result; builds take the committed file, so they need no SVG renderer
# and give the same icon wherever they run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
ensure_packages librsvg2-bin icoutils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small=()
for size in 16 20 24 32 40 48 64; do
    rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" packaging/umorvek.svg
    small+=("$work/$size.png")
done
rsvg-convert -w 256 -h 256 -o "$work/256.png" packaging/umorvek.svg
# The small sizes as bitmaps, which every part of Windows reads; the large
# one kept as PNG (-r), as Windows stores it.
icotool -c -o packaging/windows/umorvek.ico "${small[@]}" -r "$work/256.png"
icotool -l packaging/windows/umorvek.ico
