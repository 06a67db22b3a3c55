#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs one outside check of the window in a private D-Bus session on a virtual X
# server, as the checks of what a screen reader meets need:
#   scripts/private-session.sh NAME SECONDS CHECK.py PROGRAM [ARGUMENTS...]
# The check exits 0 when everything holds, 10 when something failed and 2 for a wrong
# command line; any other status means the session did not come up (a display number
# taken at the same moment, a bus or a reader that did not start), and it is tried
# again, up to three times. A failed check is not. Exit status 0, 1 (failed), 2, or the
# last status of a session that never came up.
set -uo pipefail
name="$1" seconds="$2" check="$3"
shift 3
# The check sees the same window everywhere: no platform, scale or style of the caller's.
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_STYLE_OVERRIDE
status=1
for attempt in 1 2 3; do
  timeout "$seconds" dbus-run-session -- \
    xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24' \
    /usr/bin/python3 "$check" "$@"
  status=$?
  case $status in
    0) exit 0 ;;
    10) exit 1 ;;
    2) exit 2 ;;
  esac
  echo "$name: session not ready (status $status), attempt $attempt of 3" >&2
  sleep 1
done
exit "$status"
