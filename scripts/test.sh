#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sets up, builds and runs every test (installing what the tests need besides the build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/install-deps.sh --tests
ctest --test-dir build --output-on-failure --timeout 600 --parallel "$(nproc 2>/dev/null || echo 2)"
