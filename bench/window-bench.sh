#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's run against quorvel-batch -j 1 (window_bench.py), in a private D-Bus
# session on a virtual X server, with the accessibility bus a screen reader uses.
#   bench/window-bench.sh [window_bench.py options]
# (BENCH_SCRIPT=list_bench.py runs that benchmark of the window instead.)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_STYLE_OVERRIDE
exec dbus-run-session -- \
  xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24 -noreset' \
  /usr/bin/python3 "$here/${BENCH_SCRIPT:-window_bench.py}" "$@"
