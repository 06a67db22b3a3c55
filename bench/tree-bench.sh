#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later
# quorvel-batch -r over a tree of small JPEGs against the same files listed through
# --files-from: how soon the first file is done, what the walk adds to the run's time,
# the peak memory (/usr/bin/time -v), and a jq check that --json lists every entry once
# with the summary's counts. Needs jq and GNU time (the tests' packages).
#   bench/tree-bench.sh [BUILD_DIR] [FOLDERS] [FILES_PER_FOLDER] [ROUNDS]
# The default is the goal's tree: 1000 folders of 100 files. The tree is made under
# $TMPDIR (tmpfs there keeps the disk out of the figures) and removed at the end.
set -euo pipefail
build="${1:-build}"
folders="${2:-1000}"
per="${3:-100}"
rounds="${4:-3}"
program="$(cd "$build" && pwd)/quorvel-batch"
work="$(mktemp -d "${TMPDIR:-/tmp}/tree-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Distinct files (the same file twice would be run in order, not at once): a 16 x 16
# JPEG with its comment made unique.
python3 - "$work/Photos" "$folders" "$per" <<'PY'
import os, subprocess, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
seed = subprocess.run(["convert", "-size", "16x16", "gradient:red-blue", "jpg:-"],
                      check=True, capture_output=True).stdout
for f in range(folders):
    folder = os.path.join(root, f"{f // 100:02d}", f"album {f:04d}")
    os.makedirs(folder, exist_ok=True)
    for n in range(per):
        text = f"{f}/{n}".encode()
        comment = b"\xff\xfe" + (len(text) + 2).to_bytes(2, "big") + text
        with open(os.path.join(folder, f"IMG_{n:04d}.jpg"), "wb") as out:
            out.write(seed[:2] + comment + seed[2:])
PY
(cd "$work" && find Photos -name '*.jpg' | LC_ALL=C sort >list)
files=$(wc -l <"$work/list")
echo "tree: $files files in $folders folders; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# In place, at the pictures' own size: every run does the same work on the same files,
# whichever way they were named.
options=(--no-settings --size 16x16)

# Seconds from launch to the first line of --json (the first file done: its start is
# earlier still) and to the end.
first_and_total() {
  python3 - "$work" "$program" "$@" <<'PY'
import subprocess, sys, time
work, program, args = sys.argv[1], sys.argv[2], sys.argv[3:]
start = time.monotonic()
p = subprocess.Popen([program] + args, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
p.stdout.readline()
first = time.monotonic() - start
for _ in p.stdout:
    pass
p.wait()
print(f"{first:.3f} {time.monotonic() - start:.3f}")
PY
}

walk_best=999999
list_best=999999
for round in $(seq "$rounds"); do
  read -r first walk < <(first_and_total "${options[@]}" --json -r Photos)
  read -r _ listed < <(first_and_total "${options[@]}" --json --files-from list)
  echo "round $round: -r first file done after ${first} s, run ${walk} s; --files-from run ${listed} s"
  walk_best=$(python3 -c "print(min($walk_best, $walk))")
  list_best=$(python3 -c "print(min($list_best, $listed))")
done
python3 -c "print(f'walk adds {($walk_best / $list_best - 1) * 100:+.1f} % (fastest rounds: $walk_best s against $list_best s)')"

(cd "$work" && /usr/bin/time -v "$program" "${options[@]}" -r Photos >/dev/null 2>time.txt) || true
echo "peak memory of -r: $(awk -F': ' '/Maximum resident/ {printf "%.1f MB", $2 / 1024}' "$work/time.txt")"
(cd "$work" && /usr/bin/time -v "$program" "${options[@]}" --files-from list >/dev/null 2>time.txt) || true
echo "peak memory of --files-from: $(awk -F': ' '/Maximum resident/ {printf "%.1f MB", $2 / 1024}' "$work/time.txt")"

# --json against the summary: each line parses, each file once, the counts the same.
(cd "$work" && "$program" "${options[@]}" --json -r Photos >report.jsonl 2>summary.txt) || true
lines=$(wc -l <"$work/report.jsonl")
parsed=$(jq -c . "$work/report.jsonl" | wc -l)
unique=$(jq -r .input "$work/report.jsonl" | LC_ALL=C sort -u | wc -l)
done_count=$(jq -r 'select(.outcome == "done") | .input' "$work/report.jsonl" | wc -l)
skipped=$(jq -r 'select(.outcome == "skipped") | .input' "$work/report.jsonl" | wc -l)
failed=$(jq -r 'select(.outcome == "failed") | .input' "$work/report.jsonl" | wc -l)
summary=$(tail -1 "$work/summary.txt")
echo "json: $lines lines, $parsed parsed, $unique inputs, $done_count done, $skipped skipped, $failed failed"
echo "summary: $summary"
expected="quorvel-batch: $done_count done, $skipped skipped, $failed failed,"
if [[ $lines -eq $files && $parsed -eq $lines && $unique -eq $lines && $summary == "$expected"* ]]; then
  echo "json check: every entry exactly once, counts equal the summary's"
else
  echo "json check FAILED" >&2
  exit 1
fi
