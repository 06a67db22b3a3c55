#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# bench/lossless-bench.sh BUILD [ROUNDS]
# The lossless caption measured side by side in one run:
# - Exact: every picture of tests/data/corpus that the caption can be painted into, and
#   pictures of every sampling layout, mode and orientation made from the benchmark's
#   own, captioned in each corner with --lossless; coefficient_diff prints the MCUs whose
#   blocks changed, which must be those at the caption's corner.
# - Speed: quorvel-batch -j 1 --lossless --no-resize --caption X over 12 camera-like
#   4000 x 3000 JPEGs against the same run without --lossless, and against jpegtran
#   -copy all over the same files (one process per file, as jpegtran works); -j 2 too.
# - Size: the results' bytes against the sources'.
# The pictures are made by batch_bench --make-only (quality 88, 4:2:0, libjpeg's
# standard Huffman tables, as cameras write them). Needs jpegtran (libjpeg-turbo-progs)
# and exiftool. On a shared machine the figures are noisy: run it under the build lock.
set -euo pipefail
build="$(realpath "${1:?usage: lossless-bench.sh BUILD [ROUNDS]}")"
rounds="${2:-3}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
program="$build/quorvel-batch"
diff_tool="$build/bench/coefficient_diff"
for tool in jpegtran exiftool; do
  command -v "$tool" >/dev/null || { echo "lossless-bench: $tool is missing" >&2; exit 1; }
done
work="$(mktemp -d /dev/shm/lossless-bench.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
run() { "$program" --no-settings -q "$@"; }

echo "== Exact: blocks changed outside the caption's MCUs"
mkdir -p "$work/exact" "$work/out"
"$build/bench/batch_bench" --make-only --folder "$work/small" --pictures 1 --size 997x661 >/dev/null
base="$work/small/originals/$(ls "$work/small/originals" | head -n 1)"
cp "$base" "$work/exact/420.jpg"
jpegtran -progressive -outfile "$work/exact/420-progressive.jpg" "$base"
jpegtran -restart 1 -outfile "$work/exact/420-restarts.jpg" "$base"
jpegtran -arithmetic -outfile "$work/exact/420-arithmetic.jpg" "$base"
jpegtran -grayscale -outfile "$work/exact/grey.jpg" "$base"
for layout in 1x1 2x1 1x2; do
  # Through ImageMagick where it is there; jpegtran cannot change the sampling.
  if command -v convert >/dev/null; then
    convert "$base" -sampling-factor "$layout" -quality 92 "$work/exact/sampling-$layout.jpg"
  fi
done
for orientation in 3 6 8; do
  cp "$base" "$work/exact/orientation-$orientation.jpg"
  exiftool -q -overwrite_original -n -Orientation="$orientation" "$work/exact/orientation-$orientation.jpg"
done
for file in "$source_dir"/tests/data/corpus/*.jpg; do cp "$file" "$work/exact/corpus-$(basename "$file")"; done
for corner in top-left bottom-right; do
  rm -f "$work/out"/*
  run --output-dir "$work/out" --lossless --caption "Exact 2026" --caption-corner "$corner" "$work/exact"/*.jpg \
    2>"$work/errors" || true
  for file in "$work/exact"/*.jpg; do
    name="$(basename "$file")"
    if [ ! -e "$work/out/$name" ]; then
      printf '%-40s %-13s not written: %s\n' "$name" "$corner" "$(grep -F "$name" "$work/errors" | head -n 1 | cut -c1-60)"
      continue
    fi
    summary="$("$diff_tool" "$file" "$work/out/$name" | awk '
      /^mcu/ { split($4, a, /[(),-]+/); if (n++ == 0 || a[2] < x0) x0 = a[2]; if (n == 1 || a[3] < y0) y0 = a[3];
               if (a[4] > x1) x1 = a[4]; if (a[5] > y1) y1 = a[5]; next }
      /blocks differ/ { total = $0 }
      END { printf "%s; changed MCUs within (%d,%d)-(%d,%d)", total, x0, y0, x1, y1 }')"
    size="$(stat -c %s "$file")" result="$(stat -c %s "$work/out/$name")"
    printf '%-40s %-13s %s; size %+.2f%%\n' "$name" "$corner" "$summary" \
      "$(echo "($result - $size) * 100 / $size" | bc -l)"
  done
done

echo "== Speed: 12 camera-like 4000 x 3000 pictures, $rounds rounds"
"$build/bench/batch_bench" --make-only --folder "$work/camera" --pictures 12 --size 4000x3000 >/dev/null
originals="$work/camera/originals"
now() { date +%s.%N; }
fresh() { rm -rf "$work/run"; cp -r "$originals" "$work/run"; }
declare -A times
for ((round = 1; round <= rounds; ++round)); do
  fresh; start=$(now); run -j 1 --lossless --no-resize --caption X "$work/run"/*.jpg; times[lossless$round]=$(echo "$(now) - $start" | bc)
  fresh; start=$(now); run -j 1 --no-resize --caption X "$work/run"/*.jpg; times[usual$round]=$(echo "$(now) - $start" | bc)
  fresh; start=$(now)
  for file in "$work/run"/*.jpg; do jpegtran -copy all -outfile "$file.t" "$file"; done
  times[jpegtran$round]=$(echo "$(now) - $start" | bc)
  fresh; start=$(now); run -j 2 --lossless --no-resize --caption X "$work/run"/*.jpg; times[lossless2$round]=$(echo "$(now) - $start" | bc)
  printf 'round %d: lossless -j1 %.2f s, usual -j1 %.2f s, jpegtran %.2f s, lossless -j2 %.2f s\n' "$round" \
    "${times[lossless$round]}" "${times[usual$round]}" "${times[jpegtran$round]}" "${times[lossless2$round]}"
done
median() {
  local kind="$1"
  for ((round = 1; round <= rounds; ++round)); do echo "${times[$kind$round]}"; done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
lossless=$(median lossless) usual=$(median usual) jpegtran_time=$(median jpegtran) lossless2=$(median lossless2)
printf 'median: lossless -j1 %.2f s, usual -j1 %.2f s, jpegtran %.2f s, lossless -j2 %.2f s\n' \
  "$lossless" "$usual" "$jpegtran_time" "$lossless2"
printf 'lossless / usual: %.2f (goal <= 0.5); lossless / jpegtran: %.2f (goal <= 1.3)\n' \
  "$(echo "$lossless / $usual" | bc -l)" "$(echo "$lossless / $jpegtran_time" | bc -l)"
fresh; run -j 2 --lossless --no-resize --caption X "$work/run"/*.jpg
sources=$(cat "$originals"/*.jpg | wc -c) results=$(cat "$work/run"/*.jpg | wc -c)
printf 'size: %d bytes against %d, %+.3f%% (goal within 2%%)\n' "$results" "$sources" \
  "$(echo "($results - $sources) * 100 / $sources" | bc -l)"
