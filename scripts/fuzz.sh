#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs each libFuzzer target of the "sanitize" configuration (see scripts/sanitize.sh)
# for a bounded time over its seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# New inputs that widen coverage go to build-asan/fuzz-corpus/<target>/, never into the
# repository's seeds. A finding (crash, failed check, leak, sanitizer report, an input
# slower than 30 s) stops the run with a non-zero status and leaves the input that
# caused it in build-asan/fuzz-findings/; rerun it with build-asan/fuzz/fuzz_<target>
# <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(jpeg_path caption_text settings_file drop_address)
fi

build=build-asan
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset sanitize >/dev/null
fi
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/fuzz-findings"
for target in "${targets[@]}"; do
  work="$build/fuzz-corpus/$target"
  mkdir -p "$work"
  echo "== fuzz_$target: ${seconds}s"
  log="$build/fuzz-findings/$target.log"
  status=0
  "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$target-" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "fuzz_$target: finding (exit $status); the input is in $build/fuzz-findings/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
done
