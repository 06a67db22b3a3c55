#!/bin/sh
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Every language of po/LINGUAS is named, in English, where the English texts list the
# shipped languages: each manual page's paragraph on LANGUAGE and LC_ALL, and the
# README's sentence that begins "Shipped:". A language added to LINGUAS alone would
# leave those lists short.
# language-names-test.sh <source folder>
set -eu
root="$1"
name_of() {
  case "$1" in
    ar) echo Arabic ;; cs) echo Czech ;; de) echo German ;; es) echo Spanish ;;
    fr) echo French ;; he) echo Hebrew ;; it) echo Italian ;; ja) echo Japanese ;;
    ko) echo Korean ;; nl) echo Dutch ;; pl) echo Polish ;; pt_BR) echo "Brazilian Portuguese" ;;
    ru) echo Russian ;; tr) echo Turkish ;; uk) echo Ukrainian ;; zh_CN) echo "Simplified Chinese" ;;
    *) return 1 ;;
  esac
}
# A paragraph as one line, so a name broken over two lines still matches.
flat() { tr '\n\t' '  ' | tr -s ' '; }
status=0
for page in "$root"/man/*.scd; do
  grep -q '^\*LANGUAGE\*' "$page" || { echo "no LANGUAGE paragraph in $page"; status=1; }
done
shipped="$(sed -n '/Shipped:/,/^$/p' "$root"/README.md | flat | sed 's/;.*//')"
[ -n "$shipped" ] || { echo "no sentence beginning \"Shipped:\" in README.md"; status=1; }
for lang in $(grep -v -e '^#' -e '^$' "$root"/po/LINGUAS); do
  name="$(name_of "$lang")" || { echo "no English name for $lang in $0"; status=1; continue; }
  for page in "$root"/man/*.scd; do
    # From the LANGUAGE item to the blank line that ends its paragraph.
    sed -n '/^\*LANGUAGE\*/,/^$/p' "$page" | flat | grep -qF "$name" || { echo "$page does not name $name"; status=1; }
  done
  printf '%s\n' "$shipped" | grep -qF "$name" || { echo "README.md's shipped languages do not name $name"; status=1; }
done
exit $status
