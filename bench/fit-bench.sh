#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs fit_bench (see README.md) after installing what it compares with: vipsthumbnail
# (libvips-tools) and ImageMagick's convert (imagemagick). Both are the benchmark's
# only, never the programs' dependencies. Arguments go to fit_bench; BUILD names the
# build folder (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-build}"

missing=()
[ -x /usr/bin/vipsthumbnail ] || missing+=(libvips-tools)
[ -x /usr/bin/convert ] || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake --build "$build" --target fit_bench
exec "$build/bench/fit_bench" "$@"
