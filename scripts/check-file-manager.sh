#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The context menu entries walked in a real Nemo, over AT-SPI, in a private D-Bus session
# on a virtual X server, with a test notification server on that bus:
#   scripts/check-file-manager.sh [BUILD-FOLDER] [SCREENSHOT.png]
# Exits 77 where Nemo is not installed (1 with QUORVEL_NO_SKIP set).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
if ! command -v nemo >/dev/null; then
  echo "check-file-manager: nemo is not installed (scripts/install-deps.sh --tests)"
  if [ -n "${QUORVEL_NO_SKIP:-}" ] && [ "$QUORVEL_NO_SKIP" != 0 ]; then exit 1; fi
  exit 77
fi
if [ ! -x "$build/quorvel-batch" ] || [ ! -d "$build/file-managers/nemo" ]; then
  echo "check-file-manager: $build holds no quorvel-batch or no file-managers/nemo: build first" >&2
  exit 2
fi
exec "$here/private-session.sh" check-file-manager 300 "$here/check_file_manager.py" "$build" \
  "$here/../tests/data/corpus/Canon_40D.jpg" "${@:2}"
