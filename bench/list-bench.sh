#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The image list with 1000 to 100000 entries, with and without an AT-SPI client
# attached (list_bench.py), in a private D-Bus session on a virtual X server.
#   bench/list-bench.sh [list_bench.py options]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_STYLE_OVERRIDE
exec dbus-run-session -- \
  xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24 -noreset' \
  /usr/bin/python3 "$here/list_bench.py" "$@"
