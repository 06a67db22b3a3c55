#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the "sanitize" configuration (clang, AddressSanitizer and UndefinedBehavior-
# Sanitizer, leak checking on) into build-asan/ and runs in it every test that runs
# code of ours in-process: those labelled "outside", which only drive outside tools,
# are left out (the normal build runs them). Any report of a sanitizer fails the test
# that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --sanitizers
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Nothing of this build is compared byte for byte: its cache serves every clone.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
fi
cmake --preset sanitize "${launcher[@]}" >/dev/null
cmake --build --preset sanitize --parallel "$(nproc 2>/dev/null || echo 2)"
ctest --preset sanitize --label-exclude outside --parallel "$(nproc 2>/dev/null || echo 2)"
