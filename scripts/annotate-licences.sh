#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Gives every file that `reuse lint` finds without copyright and licence information
# the project's SPDX header: GPL-3.0-or-later, or FSFAP for the metainfo (software
# centres want its metadata under a permissive licence). Run it after adding files,
# review the diff and commit it:
#
#   scripts/annotate-licences.sh
#
# Files that cannot carry a comment, or whose bytes a comment would change (pictures,
# fuzz seeds, JSON), get their information in .reuse/dep5 instead; the script names
# any such file it could not annotate and then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v reuse >/dev/null || { echo "annotate-licences.sh: reuse is missing (scripts/install-deps.sh --package)" >&2; exit 2; }

holder="Tandrel and the Quorvel Free developers"
year="$(date -u +%Y)"
spdx=SPDX  # spelled apart, so that reuse does not read this script's lines as tags

mapfile -t missing < <(reuse lint 2>/dev/null |
  sed -n '/^# MISSING COPYRIGHT AND LICENSING INFORMATION/,/^# /s/^\* //p')

left=()
for f in "${missing[@]}"; do
  licence=GPL-3.0-or-later
  style=(--skip-unrecognised)
  case "$f" in
    *.metainfo.xml) licence=FSFAP ;;
    *.qrc) style=(--style html) ;;
    *.svg)
      # reuse would put it in a .license file beside the drawing; a comment suits.
      sed -i "1a <!-- $spdx-FileCopyrightText: $year $holder\n     $spdx-License-Identifier: $licence -->" "$f"
      continue ;;
    *.desktop) style=(--style python) ;;
    *.scd)
      # scdoc takes comments ("; ") only after the title line.
      sed -i "1a ; $spdx-FileCopyrightText: $year $holder\n; $spdx-License-Identifier: $licence" "$f"
      continue ;;
    *)
      if [[ "$(head -c 2 "$f")" == '#!' ]]; then style=(--style python); fi ;;
  esac
  if ! reuse annotate --copyright "$holder" --year "$year" --license "$licence" \
         --template compact "${style[@]}" "$f" | grep -q '^Successfully'; then
    left+=("$f")
  fi
done

if [ ${#left[@]} -gt 0 ]; then
  echo "annotate-licences.sh: no comment style known for these; add them to .reuse/dep5:" >&2
  printf '  %s\n' "${left[@]}" >&2
  exit 1
fi
reuse lint --quiet || { reuse lint; exit 1; }
echo "annotate-licences.sh: ${#missing[@]} file(s) annotated; the tree is REUSE-compliant"
