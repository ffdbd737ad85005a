#!/usr/bin/env bash
# Paints the program's icon with ImageMagick and packs it into an .ico with
# the nine images the program carries: 16, 24, 32 and 48 pixels in 8-bit
# colour, and 16, 24, 32, 48 and 128 pixels in 32-bit colour with alpha.
# The motif follows the background picture: an aircraft climbing away over a
# dusk sky, on a rounded square.
#
# Usage: resources/make_icon.sh [output.ico]   (default: resources/uninstaller.ico)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/uninstaller.ico}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The master at 256 pixels; every image is scaled down from it.
convert -size 256x256 gradient:'#12306e-#f09a50' "$work/sky.png"
convert -size 256x256 xc:none -fill white -draw 'roundrectangle 4,4 251,251 44,44' "$work/mask.png"
convert -size 256x256 xc:none -fill white -stroke none \
  -draw 'translate 128,128 rotate -35 ellipse 0,0 104,15 0,360' \
  -draw 'translate 128,128 rotate -35 polygon 18,-8 -34,-96 -52,-96 -14,-8' \
  -draw 'translate 128,128 rotate -35 polygon 18,8 -34,96 -52,96 -14,8' \
  -draw 'translate 128,128 rotate -35 polygon -74,-5 -96,-42 -106,-42 -96,-5' \
  -draw 'translate 128,128 rotate -35 polygon -74,5 -96,42 -106,42 -96,5' \
  "$work/plane.png"
convert "$work/sky.png" "$work/mask.png" -compose CopyOpacity -composite \
  "$work/plane.png" -compose Over -composite \
  -fill none -stroke 'rgba(255,255,255,0.6)' -strokewidth 6 \
  -draw 'roundrectangle 7,7 248,248 42,42' "$work/master.png"

images=()
for size in 16 24 32 48 128; do
  convert "$work/master.png" -filter Lanczos -resize ${size}x${size} -depth 8 "rgba:$work/$size.rgba"
  images+=("$size:$work/$size.rgba")
done
python3 "$here/pack_ico.py" "$out" "${images[@]}"
identify "$out"
