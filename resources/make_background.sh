#!/usr/bin/env bash
# Paints the wizard's background picture with ImageMagick: an evening sky over
# hills and a runway with an aircraft climbing out, a translucent grey panel
# behind the texts and a strip behind the buttons. The window's texts are
# white, so the panel is dark enough for them wherever the sky is bright.
#
# Usage: resources/make_background.sh [output.jpg]   (default: resources/background.jpg)
# The window draws the picture unscaled and decodes it with libjpeg, so it must
# stay a 690 x 498 baseline JPEG in 24-bit colour.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/background.jpg}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

w=690
h=498

# Sky: deep blue at the top, warm towards the horizon at y 330.
convert -size ${w}x330 gradient:'#0b1f4a-#f3a35c' "$work/sky_top.png"
convert -size ${w}x168 gradient:'#3d5a2e-#1c2b17' "$work/ground.png"
convert "$work/sky_top.png" "$work/ground.png" -append "$work/base.png"

# The setting sun: a soft glow low on the left.
convert -size ${w}x${h} xc:none -fill '#ffd98a' -draw 'circle 120,318 120,282' \
  -blur 0x18 "$work/glow.png"
convert -size ${w}x${h} xc:none -fill '#fff1c4' -draw 'circle 120,318 120,298' \
  -blur 0x2 "$work/sun.png"

# Clouds: flattened ellipses, blurred.
convert -size ${w}x${h} xc:none -fill 'rgba(255,236,220,0.55)' \
  -draw 'ellipse 90,150 80,12 0,360' -draw 'ellipse 150,140 60,10 0,360' \
  -draw 'ellipse 420,60 120,14 0,360' -draw 'ellipse 560,52 70,9 0,360' \
  -draw 'ellipse 300,230 140,10 0,360' -draw 'ellipse 620,250 90,8 0,360' \
  -blur 0x6 "$work/clouds.png"

# Hills in three layers, farther ones paler.
convert -size ${w}x${h} xc:none \
  -fill '#6b6a8c' -draw 'polygon 0,330 0,300 70,280 150,296 240,270 330,292 430,262 520,288 610,268 690,284 690,330' \
  -fill '#4a5a55' -draw 'polygon 0,345 0,318 90,306 180,322 300,300 400,326 500,308 600,324 690,306 690,345' \
  -fill '#2f4326' -draw 'polygon 0,370 0,338 120,330 260,346 380,332 520,350 690,334 690,370' \
  -blur 0x1 "$work/hills.png"

# The runway in perspective, with its centre line and threshold bars.
convert -size ${w}x${h} xc:none \
  -fill '#3b3b3f' -draw 'polygon 300,352 340,352 470,498 60,498' \
  -fill '#55555b' -draw 'polygon 303,352 337,352 455,498 75,498' \
  -fill '#e9e6da' \
  -draw 'polygon 319,360 321,360 322,372 318,372' \
  -draw 'polygon 317,384 323,384 325,402 315,402' \
  -draw 'polygon 313,418 327,418 330,446 310,446' \
  -draw 'polygon 308,466 332,466 336,498 304,498' \
  -fill '#e9e6da' \
  -draw 'polygon 110,488 135,488 132,498 104,498' -draw 'polygon 150,488 175,488 174,498 146,498' \
  -draw 'polygon 395,488 420,488 426,498 398,498' -draw 'polygon 435,488 460,488 468,498 440,498' \
  "$work/runway.png"

# An aircraft climbing away to the upper right, seen from below: fuselage,
# swept wings and tailplane as a dark silhouette against the sky.
convert -size ${w}x${h} xc:none -fill '#101522' -stroke none \
  -draw 'polygon 114,91 69,51 62,54 98,98' \
  -draw 'polygon 114,91 116,151 108,154 98,98' \
  -draw 'polygon 62,115 43,102 39,104 52,120' \
  -draw 'polygon 62,115 60,139 56,139 52,120' \
  "$work/plane_wings.png"
# The fuselage is drawn level and turned to the climb angle of the wings.
convert -size ${w}x${h} xc:none -fill '#101522' -stroke none \
  -draw 'translate 105,95 rotate -25 ellipse 0,0 60,7 0,360' \
  "$work/plane_fuselage.png"
convert "$work/plane_fuselage.png" "$work/plane_wings.png" -composite "$work/plane.png"

# The contrails behind it.
convert -size ${w}x${h} xc:none -stroke 'rgba(255,255,255,0.55)' -strokewidth 3 -fill none \
  -draw 'path "M 88,88 Q 40,110 -10,128"' -draw 'path "M 100,116 Q 50,140 -10,162"' \
  -blur 0x3 "$work/trail.png"

convert "$work/base.png" \
  "$work/glow.png" -composite "$work/sun.png" -composite \
  "$work/clouds.png" -composite "$work/trail.png" -composite \
  "$work/hills.png" -composite "$work/runway.png" -composite \
  "$work/plane.png" -composite "$work/scene.png"

# The panel behind the texts and the strip behind the buttons: translucent
# grey with a thin light edge.
convert "$work/scene.png" \
  -fill 'rgba(48,50,58,0.72)' -stroke 'rgba(230,230,235,0.55)' -strokewidth 1 \
  -draw 'roundrectangle 185,70 683,452 8,8' \
  -fill 'rgba(48,50,58,0.72)' -stroke 'rgba(230,230,235,0.45)' \
  -draw 'roundrectangle 6,458 683,492 6,6' \
  "$work/final.png"

# Baseline (not progressive) JPEG, 8 bits per channel in three channels; no
# metadata, so that the same script always gives the same bytes.
convert "$work/final.png" -strip -type TrueColor -colorspace sRGB -interlace none \
  -sampling-factor 4:2:0 -quality 92 "$out"

identify -format '%f: %wx%h %[channels] %[interlace] %Q\n' "$out"
