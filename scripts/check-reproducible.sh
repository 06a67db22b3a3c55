#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks that the release is reproducible: builds the Debian package a second time,
# from a copy of the tree in another folder, whose path holds a blank, and without
# ccache, and compares it byte for byte with the one scripts/package.sh wrote to
# build-package/ (or PACKAGE.deb, such as the one CI packs from the tree it tested).
# Both are dated by the last commit (SOURCE_DATE_EPOCH). When they differ it shows
# where: the control data, the members' list with their modes and times, and each
# installed file that differs.
#
#   scripts/check-reproducible.sh [PACKAGE.deb]
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

if [ $# -gt 0 ]; then
  first="$(realpath "$1")"
else
  debs=(build-package/quorvel_*.deb)
  if [ ${#debs[@]} -ne 1 ]; then
    echo "check-reproducible.sh: expected one build-package/quorvel_*.deb, found ${#debs[@]}; run scripts/package.sh first" >&2
    exit 2
  fi
  first="$(realpath "${debs[0]}")"
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
fi
export SOURCE_DATE_EPOCH

# Another folder, of another length and with a blank in its path, which the compiler
# flags of the Debian tools would not map away; the build maps it itself.
other="$(mktemp -d "${TMPDIR:-/tmp}/quorvel reproducible second.XXXXXX")"
trap 'rm -rf "$other"' EXIT
tree="$other/tree"
mkdir "$tree"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$tree"
echo "== second build in $tree"
second="$(cd "$tree" && CCACHE_DISABLE=1 bash scripts/package.sh | tail -n 1)"
second="$tree/$second"

if cmp -s "$first" "$second"; then
  echo "check-reproducible.sh: the package is reproducible ($(sha256sum <"$first" | cut -c1-16)...)"
  exit 0
fi

echo "check-reproducible.sh: $first and the second build differ" >&2
a="$other/a" b="$other/b"
mkdir "$a" "$b"
for side in a b; do
  deb="$first"; [ "$side" = b ] && deb="$second"
  (cd "$other/$side" && ar t "$deb" >members && ar x "$deb" && dpkg-deb -e "$deb" control &&
     dpkg-deb -x "$deb" files && dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time >listing)
done
diff -u "$a/members" "$b/members" >&2 || true
diff -ru "$a/control" "$b/control" >&2 || true
diff -u "$a/listing" "$b/listing" >&2 || true
(cd "$a/files" && find . -type f) | while IFS= read -r f; do
  cmp -s "$a/files/$f" "$b/files/$f" || echo "differs: ${f#.}" >&2
done
exit 1
