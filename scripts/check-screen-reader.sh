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
exec "$here/private-session.sh" check-screen-reader 240 "$here/screen_reader_walk.py" "$program" "$@"
