#!/usr/bin/env bash
# The window as a screen reader sees it, from outside the program: starts a private
# D-Bus session and a virtual X server, then checks the program over AT-SPI.
#   scripts/check-accessibility.sh [build/quorvel]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${1:-$here/../build/quorvel}"
# Qt reads no theme of the user's, so the check sees the same window everywhere.
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_STYLE_OVERRIDE
exec timeout 180 dbus-run-session -- \
  xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24' \
  /usr/bin/python3 "$here/check_accessibility.py" "$program"
