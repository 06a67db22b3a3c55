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
exec "$here/private-session.sh" check-accessibility 120 "$here/check_accessibility.py" "$program"
