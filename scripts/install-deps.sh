#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian packages the build, the program and its tests need, when missing;
# with --package, also what building and checking the Debian package needs.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  fonts-terminus fonts-dejavu-core
  # faces the caption tests draw other scripts from (DejaVu Sans has Arabic and Hebrew),
  # chosen small; fontconfig's fc-list tells the tests which faces are there
  fontconfig fonts-wqy-microhei fonts-lohit-deva fonts-tlwg-loma
  googletest libgtest-dev
  libcli11-dev libexif-dev libssl-dev
  # the metadata quorvel-batch keeps on request (--keep-metadata, --date-from taken), and
  # exiftool, which the tests read the results of the real camera files with
  libexiv2-dev libimage-exiftool-perl
  scdoc
  # the translations' catalogues, desktop entry and metainfo (msgfmt; xgettext for scripts/update-po.sh)
  gettext
  # the shell completions: where bash-completion wants them (its pkg-config file), and
  # the shells that their tests run
  bash-completion zsh fish
  # the licence check of the tree (reuse lint), and the recipe for several machines run
  # over ssh to a private sshd with GNU parallel
  reuse openssh-server openssh-client parallel
  # the sanitizer build and the fuzz targets (scripts/sanitize.sh, scripts/fuzz.sh):
  # clang, its sanitizer and libFuzzer runtimes, llvm-symbolizer for readable reports
  clang libclang-rt-14-dev llvm
  # the window checked from outside as a screen reader sees it
  xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi python3-gi xdotool
  # the window walked with the keyboard under a real screen reader, reading what it
  # speaks (scripts/check-screen-reader.sh)
  orca speech-dispatcher-espeak-ng espeak-ng python3-speechd
)
if [ "${1:-}" = "--package" ]; then
  packages+=(dpkg-dev file lintian appstream desktop-file-utils man-db debootstrap)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
