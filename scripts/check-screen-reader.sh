#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The window walked with the keyboard under a real screen reader (Orca with
# speech-dispatcher and espeak-ng), in a private D-Bus session on a virtual X server;
# prints what the reader spoke at each step.
#   scripts/check-screen-reader.sh [build/quorvel] [--keep DIR]
# Needs orca, speech-dispatcher, espeak-ng and xdotool. A session that fails to come up
# (a display number taken at the same moment, a bus or the reader that did not start) is
# tried again; a walk that was not heard as expected is not.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$here/../build/quorvel"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  program="$1"
  shift
fi
if [ ! -x "$program" ]; then
  echo "check-screen-reader: $program: no such program" >&2
  exit 2
fi
# The walk sees the same window everywhere: no platform, scale or style of the caller's.
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_STYLE_OVERRIDE
status=1
for attempt in 1 2 3; do
  timeout 240 dbus-run-session -- \
    xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24' \
    /usr/bin/python3 "$here/screen_reader_walk.py" "$program" "$@"
  status=$?
  case $status in
    0) exit 0 ;;
    10) exit 1 ;;
    2) exit 2 ;;
  esac
  echo "check-screen-reader: session not ready (status $status), attempt $attempt of 3" >&2
  sleep 1
done
exit "$status"
