#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks the Debian package the way a distribution and a software centre would:
# lintian (no error, no warning), the desktop entry, the AppStream metadata and the
# installed tree they describe, the manual pages (rendered without a warning) and
# the dependencies. Then, on request, installs it with apt-get, checks that the
# programs start and that man finds their pages, and removes it again, checking that
# nothing is left:
#   --install  on this machine;
#   --fresh    in a fresh minimal Debian system (debootstrap, about 150 MB fetched
#              from the Debian archive), without recommended packages: proves that
#              the dependencies bring everything the programs need.
#
#   scripts/check-package.sh [--install | --fresh] [PACKAGE.deb]
#
# Without a package it checks the one scripts/package.sh wrote to build-package/.
set -euo pipefail
shopt -s nullglob

install=none
case "${1:-}" in
  --install) install=here; shift ;;
  --fresh) install=fresh; shift ;;
esac
if [ $# -gt 0 ]; then
  [ -f "$1" ] || { echo "check-package.sh: $1: no such file" >&2; exit 2; }
  deb="$(realpath "$1")"
  cd "$(dirname "$0")/.."
else
  cd "$(dirname "$0")/.."
  debs=(build-package/quorvel_*.deb)
  if [ ${#debs[@]} -ne 1 ]; then
    echo "check-package.sh: expected one build-package/quorvel_*.deb, found ${#debs[@]}; run scripts/package.sh first" >&2
    exit 2
  fi
  deb="${debs[0]}"
fi

bash scripts/install-deps.sh --package

failures=0
fail() { echo "check-package.sh: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }

tree="$(mktemp -d)"
root=""
cleanup() {
  rm -rf "$tree"
  if [ -n "$root" ]; then
    umount "$root/proc" 2>/dev/null || true
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$tree"

step "lintian $deb"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports errors or warnings"

step "desktop-file-validate"
desktops=("$tree"/usr/share/applications/*.desktop)
[ ${#desktops[@]} -gt 0 ] || fail "no desktop entry in usr/share/applications"
for f in "${desktops[@]}"; do
  desktop-file-validate "$f" || fail "$(basename "$f") is not a valid desktop entry"
done

step "appstreamcli validate"
metainfos=("$tree"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfos[@]} -gt 0 ] || fail "no AppStream metadata in usr/share/metainfo"
for f in "${metainfos[@]}"; do
  appstreamcli validate --no-net --pedantic "$f" || fail "$(basename "$f") does not validate"
done
# The metadata together with the desktop entry and the icons it refers to.
appstreamcli validate-tree --no-net "$tree" || fail "the installed tree does not validate"

step "manual pages"
for program in "$tree"/usr/bin/*; do
  name="$(basename "$program")"
  page="$tree/usr/share/man/man1/$name.1.gz"
  if [ ! -f "$page" ]; then fail "$name has no manual page"; continue; fi
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)" ||
    fail "man cannot render $name(1)"
  [ -z "$warnings" ] || fail "man warns on $name(1): $warnings"
done

# The translated pages, each under share/man/<lang>/man1, as carefully.
for page in "$tree"/usr/share/man/*/man1/*.gz; do
  case "$page" in "$tree"/usr/share/man/man1/*) continue ;; esac
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)" ||
    fail "man cannot render $page"
  [ -z "$warnings" ] || fail "man warns on $page: $warnings"
done

step "dependencies"
depends="$(dpkg-deb --field "$deb" Depends)"
echo "$depends"
for needed in fonts-terminus fonts-dejavu-core libjpeg62-turbo libqt6widgets6 libfreetype6 libfontconfig1 \
  libharfbuzz0b libfribidi0 libexiv2-27; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed"
done
# Faces for captions in the common scripts besides Latin, Greek and Cyrillic.
recommends="$(dpkg-deb --field "$deb" Recommends)"
echo "$recommends"
for needed in fonts-noto-core fonts-wqy-microhei; do
  [[ ", $recommends," == *[\ ,]"$needed"[\ ,]* ]] || fail "Recommends lacks $needed"
done

if [ "$install" != none ]; then
  export DEBIAN_FRONTEND=noninteractive
  files="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|p' | grep -v '/$')"
  system=()
  package="$(realpath "$deb")"
  options=()
  if [ "$install" = fresh ]; then
    root="$(mktemp -d /var/tmp/quorvel-fresh.XXXXXX)"
    chmod 755 "$root"  # apt and man-db drop to users of their own in there
    step "debootstrap a minimal $(. /etc/os-release && echo "$VERSION_CODENAME") system in $root"
    debootstrap --variant=minbase "$(. /etc/os-release && echo "$VERSION_CODENAME")" "$root" >/dev/null
    mount -t proc proc "$root/proc"
    cp "$deb" "$root/tmp/"
    package="/tmp/$(basename "$deb")"
    system=(chroot "$root")
    "${system[@]}" apt-get update -qq >/dev/null
    # man-db only to look the pages up; nothing the programs need.
    options=(--no-install-recommends man-db)
  fi
  step "apt-get install $deb"
  log="$tree/apt.log"
  "${system[@]}" apt-get install -y -qq "${options[@]}" "$package" >"$log" 2>&1 ||
    { cat "$log" >&2; fail "apt-get cannot install $deb"; }
  for program in "$tree"/usr/bin/*; do
    name="$(basename "$program")"
    "${system[@]}" sh -c "command -v '$name'" >/dev/null || fail "$name is not on the PATH after installing"
    "${system[@]}" man -w "$name" >/dev/null || fail "man does not find $name(1) after installing"
    if [ "$name" = quorvel ]; then
      # Every argument of the window is a list entry, so it cannot be asked for its
      # version: it has started when it is still running after a few seconds.
      status=0
      "${system[@]}" env HOME=/tmp XDG_CONFIG_HOME=/tmp QT_QPA_PLATFORM=offscreen timeout 5 quorvel >/dev/null 2>&1 || status=$?
      [ "$status" -eq 124 ] || fail "quorvel does not start (exit status $status)"
    else
      "${system[@]}" "$name" --version >/dev/null || fail "$name --version fails"
    fi
  done
  step "apt-get remove quorvel"
  "${system[@]}" apt-get remove -y -qq quorvel >"$log" 2>&1 || { cat "$log" >&2; fail "apt-get cannot remove quorvel"; }
  while IFS= read -r f; do
    if "${system[@]}" test -e "$f"; then fail "$f is left after removing the package"; fi
  done <<<"$files"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package.sh: $failures check(s) failed on $deb" >&2
  exit 1
fi
echo "check-package.sh: $deb passes"
