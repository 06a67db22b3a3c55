#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The window as a screen reader sees it, from outside the program: starts a private
# D-Bus session and a virtual X server, then checks the program over AT-SPI.
#   scripts/check-accessibility.sh [build/quorvel]
# A session that fails to come up (a display number taken at the same moment, a bus
# that did not start) is tried again; a failed check is not.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${1:-$here/../build/quorvel}"
if [ ! -x "$program" ]; then
  echo "check-accessibility: $program: no such program" >&2
  exit 2
fi
# The check sees the same window everywhere: no platform, scale or style of the caller's.
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_STYLE_OVERRIDE
status=1
for attempt in 1 2 3; do
  timeout 120 dbus-run-session -- \
    xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24' \
    /usr/bin/python3 "$here/check_accessibility.py" "$program"
  status=$?
  case $status in
    0) exit 0 ;;
    10) exit 1 ;;
  esac
  echo "check-accessibility: session not ready (status $status), attempt $attempt of 3" >&2
  sleep 1
done
exit "$status"
