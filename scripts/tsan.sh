#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the "thread" configuration (clang, ThreadSanitizer) into build-tsan/ and runs
# in it the tests whose code runs on several threads: the scheduler, the window's work
# ahead, parallel image operations and the smooth filter, quorvel-batch's workers. Any
# data race or lock-order report fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --sanitizers
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
fi
cmake --preset thread "${launcher[@]}" >/dev/null
cmake --build --preset thread --parallel "$(nproc 2>/dev/null || echo 2)" \
  --target quorvel-batch batch_tests imaging_tests cli_tests app_tests
ctest --preset thread --parallel "$(nproc 2>/dev/null || echo 2)"
