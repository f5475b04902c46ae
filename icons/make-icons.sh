#!/usr/bin/env bash
# Renders icons/icon.svg into the committed icon files:
#   icons/32x32.png, icons/128x128.png, icons/128x128@2x.png, icons/icon.icns,
#   icons/icon.ico, config/windows/icon.ico (the same file, for the resource
#   script) and src/config/window_icon_pixels.inc (the 16 x 16 window icon, RGBA).
# Run it after changing the SVG and commit what it writes.
# Needs librsvg2-bin, imagemagick, icoutils and icnsutils (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

svg=icons/icon.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 32 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --format png "$svg" -o "$work/$size.png"
done

cp "$work/32.png" icons/32x32.png
cp "$work/128.png" icons/128x128.png
cp "$work/256.png" icons/128x128@2x.png

# Small sizes as 32-bit bitmaps, the largest as PNG.
icotool --create --output="$work/icon.ico" \
  "$work/16.png" "$work/32.png" "$work/128.png" --raw="$work/256.png"
cp "$work/icon.ico" icons/icon.ico
cp "$work/icon.ico" config/windows/icon.ico

png2icns "$work/icon.icns" "$work/16.png" "$work/32.png" "$work/128.png" "$work/256.png" \
  "$work/512.png" >/dev/null
cp "$work/icon.icns" icons/icon.icns

# The window icon: the pixels of the ICO's 16 x 16 image, rows top to bottom.
icotool --extract --width=16 --output="$work/ico16.png" "$work/icon.ico"
/usr/bin/convert "$work/ico16.png" -depth 8 "rgba:$work/window_icon.rgba"
bytes=$(stat -c %s "$work/window_icon.rgba")
[ "$bytes" -eq 1024 ] || { echo "make-icons: window icon has $bytes bytes, not 1024" >&2; exit 1; }
{
  echo "// Made by icons/make-icons.sh from icons/icon.svg: 16 x 16 RGBA, rows top to bottom."
  od -An -v -tx1 "$work/window_icon.rgba" |
    awk '{ line = ""; for (i = 1; i <= NF; i++) line = line "0x" $i ","; print line }'
} >src/config/window_icon_pixels.inc

echo "make-icons: done"
