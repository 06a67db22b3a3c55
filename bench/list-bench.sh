#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The image list with 1000 to 100000 entries, with and without an AT-SPI client
# attached (list_bench.py), in the private session of window-bench.sh.
#   bench/list-bench.sh [list_bench.py options]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
BENCH_SCRIPT=list_bench.py exec "$here/window-bench.sh" "$@"
