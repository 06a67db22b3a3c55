#!/bin/sh
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A translated manual page: man renders it without a warning, under the program's name
# and section, and its text is not the English page's (a catalogue that po4a could not
# apply would leave the English through).
# manual-page-test.sh <translated page.gz> <program> <English page.gz>
set -eu
page="$1" name="$2" english="$3"
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)" || { echo "man cannot render $page"; exit 1; }
[ -z "$warnings" ] || { echo "man warns on $page: $warnings"; exit 1; }
text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)"
first="$(printf '%s\n' "$text" | head -n 1)"
case "$first" in "$name(1)"*) ;; *) echo "the page is not $name(1): $first"; exit 1 ;; esac
# The line under NAME, the page's one-line description.
described="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$english" 2>/dev/null | sed -n 4p)"
[ -n "$described" ] || { echo "no description in $english"; exit 1; }
if printf '%s\n' "$text" | grep -qxF "$described"; then
  echo "the page still reads as the English one: $described"; exit 1
fi
