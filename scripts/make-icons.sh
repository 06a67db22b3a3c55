#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Renders every bitmap icon from the one drawing, data/icons/org.quorvel.Quorvel.svg:
# the theme sizes under data/icons/hicolor/ and the window's own 32 x 32 icon,
# data/quorvel.png. The results are kept in the repository, so building needs no
# renderer; run this after changing the drawing and commit what it writes.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "make-icons.sh: rsvg-convert is missing (Debian package librsvg2-bin)" >&2; exit 1; }

source=data/icons/org.quorvel.Quorvel.svg
for size in 16 32 48 64 128 256; do
  folder="data/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$folder"
  rsvg-convert --width "$size" --height "$size" --output "$folder/org.quorvel.Quorvel.png" "$source"
done
rsvg-convert --width 32 --height 32 --output data/quorvel.png "$source"
