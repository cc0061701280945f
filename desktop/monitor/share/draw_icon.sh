#!/usr/bin/env bash
# Draws the application icon (the shapes of kinglet.svg) at one size with
# ImageMagick, which reads no SVG here.  usage: draw_icon.sh CONVERT SIZE OUT.png
set -euo pipefail
convert=$1 size=$2 out=$3
"$convert" -size 256x256 xc:none \
  -fill '#263238' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill '#37474f' -draw 'roundrectangle 28,28 227,227 18,18' \
  -fill '#7c8f34' -draw 'ellipse 118,160 70,52 0,360' \
  -fill '#8fa33d' -draw 'circle 158,110 158,64' \
  -fill '#f5c400' -draw 'path "M122,78 Q158,46 196,80 Q160,70 122,88 Z"' \
  -fill '#ff8f00' -draw 'path "M136,76 Q158,60 182,78 Q160,72 136,82 Z"' \
  -fill '#111111' -draw 'circle 172,108 172,99' \
  -fill '#ffffff' -draw 'circle 175,105 175,102' \
  -fill '#3e2723' -draw 'polygon 200,112 226,118 200,124' \
  -fill '#5d6e25' -draw 'path "M60,170 Q20,190 36,214 Q70,196 92,182 Z"' \
  -resize "${size}x${size}" -strip "PNG32:$out"
