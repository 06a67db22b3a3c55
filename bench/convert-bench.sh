#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# quorvel-batch --convert against vipsthumbnail, side by side in one run, and its
# pixels against the formats' own decoders (see README.md, "Conversion"). Installs what
# it compares with, the benchmark's only and never the program's dependencies:
# vipsthumbnail (libvips-tools), heif-enc and heif-convert (libheif-examples), cwebp and
# dwebp (webp), pngtopnm (netpbm) and ImageMagick (imagemagick).
#
#   bench/convert-bench.sh [FILES] [ROUNDS]
#
# FILES phone-sized (4032 x 3024, 12 megapixels) pictures per format (12), timed ROUNDS
# times (3); the fastest round of each counts. BUILD names the build folder (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-build}"
files="${1:-12}"
rounds="${2:-3}"

missing=()
[ -x /usr/bin/vipsthumbnail ] || missing+=(libvips-tools)
[ -x /usr/bin/heif-convert ] || missing+=(libheif-examples)
[ -x /usr/bin/dwebp ] || missing+=(webp)
[ -x /usr/bin/pngtopnm ] || missing+=(netpbm)
[ -x /usr/bin/compare ] || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake --build "$build" --target quorvel-batch >/dev/null
batch="$PWD/$build/quorvel-batch"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A photo-like picture: smooth shading, edges and fine texture, saturated colours.
convert -size 1008x756 plasma:fractal -blur 0x1 -resize 4032x3024! \
  \( -size 4032x3024 xc: +noise Gaussian -colorspace Gray -evaluate multiply 0.15 \) \
  -compose Overlay -composite -modulate 100,140 "$work/photo.png"
heif-enc -q 90 "$work/photo.png" -o "$work/photo.heic" >/dev/null
cwebp -quiet -q 90 "$work/photo.png" -o "$work/photo.webp"
for ext in heic png webp; do
  mkdir -p "$work/$ext"
  for i in $(seq -w 1 "$files"); do cp "$work/photo.$ext" "$work/$ext/IMG_$i.$ext"; done
done

now() { date +%s.%N; }
# The fastest of ROUNDS runs of a command, in seconds.
fastest() {
  local best=""
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    best=$(echo "$start $end ${best:-999999}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
  done
  echo "$best"
}

echo "Speed: $files files of 4032 x 3024 to 1600 x 1600, fastest of $rounds rounds (seconds)"
printf '%-6s %10s %10s %8s %10s\n' format "quorvel-1" "vips-1" "ratio" "quorvel-2"
for ext in heic png webp; do
  ours=$(fastest "$batch" --no-settings -q -j 1 --convert --fit --filter smooth --size 1600x1600 \
    --output-dir "$work/out" "$work/$ext"/*)
  theirs=$(fastest env VIPS_CONCURRENCY=1 vipsthumbnail --size 1600x1600 -o "$work/out/%s.jpg[Q=90]" "$work/$ext"/*)
  two=$(fastest "$batch" --no-settings -q -j 2 --convert --fit --filter smooth --size 1600x1600 \
    --output-dir "$work/out" "$work/$ext"/*)
  printf '%-6s %10.2f %10.2f %8.2f %10.2f\n' "$ext" "$ours" "$theirs" "$(echo "$ours $theirs" | awk '{print $1 / $2}')" "$two"
done

echo
echo "Pixels: converted at the default quality, against the format's own decoder (PSNR, dB)"
heif-convert "$work/photo.heic" "$work/ref-heic.png" >/dev/null
dwebp -quiet "$work/photo.webp" -o "$work/ref-webp.png"
pngtopnm "$work/photo.png" >"$work/ref-png.ppm"
for ext in heic png webp; do
  rm -rf "$work/out" && mkdir -p "$work/out"
  "$batch" --no-settings -q --convert --output-dir "$work/out" "$work/photo.$ext"
  ref="$work/ref-$ext.png"
  [ "$ext" = png ] && ref="$work/ref-png.ppm"
  size_ours=$(identify -format '%wx%h' "$work/out/photo.jpg")
  size_ref=$(identify -format '%wx%h' "$ref")
  psnr=$(compare -metric PSNR "$ref" "$work/out/photo.jpg" null: 2>&1 || true)
  printf '%-6s %s (reference %s)  %s\n' "$ext" "$size_ours" "$size_ref" "$psnr"
done
