#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs each libFuzzer target of the "sanitize" configuration (see scripts/sanitize.sh)
# for a bounded time over its seed corpus in fuzz/corpus/<target>/, one per processor
# at once.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# New inputs that widen coverage go to build-asan/fuzz-corpus/<target>/, never into the
# repository's seeds. A finding (crash, failed check, leak, sanitizer report, an input
# slower than 30 s) fails the run with a non-zero status and leaves the input that
# caused it in build-asan/fuzz-findings/; rerun it with build-asan/fuzz/fuzz_<target>
# <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(jpeg_path foreign_picture caption_text settings_file drop_address metadata)
fi

build=build-asan
if [ ! -f "$build/build.ninja" ]; then
  bash scripts/install-deps.sh --sanitizers
  cmake --preset sanitize >/dev/null
fi
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/fuzz-findings"

# One target for its time; on a finding, its log and where the input is.
fuzz_one() {
  local target="$1" work="$build/fuzz-corpus/$1" log="$build/fuzz-findings/$1.log" status=0
  mkdir -p "$work"
  "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$target-" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "fuzz_$target: finding (exit $status); the input is in $build/fuzz-findings/" >&2
    return 1
  fi
  echo "== fuzz_$target: ${seconds}s"
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
}

# As many targets at once as there are processors, each on one: the whole run takes
# the time of one target per processor's share. Every target runs to its end, even
# after another found something.
at_once="$(nproc 2>/dev/null || echo 2)"
failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
