#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian packages that are missing, from separate lists:
#   (always)      what building the programs and their test programs, and running the
#                 window, needs (scripts/build.sh, scripts/run.sh);
#   --tests       what running the tests needs besides (scripts/test.sh);
#   --sanitizers  clang and its runtimes for the sanitizer build and the fuzz targets
#                 (scripts/sanitize.sh, scripts/fuzz.sh);
#   --package     what building and checking the Debian package needs;
#   --ci          all of these, and what CI checks besides (.ci/run).
#
#   scripts/install-deps.sh [--tests] [--sanitizers] [--package] [--ci]
set -euo pipefail

build=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  libcli11-dev libexif-dev
  # --json's lines from quorvel-batch
  nlohmann-json3-dev
  # the metadata quorvel-batch keeps on request (--keep-metadata, --date-from taken)
  libexiv2-dev
  # quorvel-batch --notify: desktop notifications over D-Bus through GIO
  libglib2.0-dev
  # the pictures of other formats quorvel-batch --convert reads, and the profiles it
  # makes for colours given as numbers; the tests make their fixtures with the same
  # libraries (libheif1 brings the HEVC and AV1 encoders they use)
  libheif-dev libwebp-dev libpng-dev libtiff-dev liblcms2-dev
  # the test programs are built with the rest: GoogleTest, and SHA-256 for the output hashes
  # (libcrypto: also the MD5 that names the thumbnails quorvel-batch removes)
  googletest libgtest-dev libssl-dev
  # the manual pages; the translations' catalogues, desktop entry and metainfo (msgfmt;
  # xgettext for scripts/update-po.sh); where bash-completion wants completions (its
  # pkg-config file)
  scdoc gettext bash-completion
  # the help page and the manual pages in each language, written from the catalogues
  po4a
  # the faces the window and the caption are drawn in
  fonts-terminus fonts-dejavu-core
)
tests=(
  # faces the caption tests draw other scripts from (DejaVu Sans has Arabic and Hebrew),
  # chosen small; fontconfig's fc-list tells the tests which faces are there
  fontconfig fonts-wqy-microhei fonts-lohit-deva fonts-tlwg-loma
  # exiftool, which the tests read the results of --keep-metadata on real camera files with
  libimage-exiftool-perl
  # a memory card's file system, mounted through FUSE as desktops mount it, for the
  # tests of publishing files where there are no hard links
  exfat-fuse exfatprogs
  # the shells that the completions' tests run
  zsh fish
  # the licence check of the tree (reuse lint), and the recipe for several machines run
  # over ssh to a private sshd with GNU parallel
  reuse openssh-server openssh-client parallel
  # the window checked from outside as a screen reader sees it
  xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi python3-gi xdotool
  # the window walked with the keyboard under a real screen reader, reading what it
  # speaks (scripts/check-screen-reader.sh)
  orca speech-dispatcher-espeak-ng espeak-ng python3-speechd
  # the list benchmark's drops and pings of the window over X (bench/list-bench.sh)
  python3-xlib
  # a real file manager's context menu walked over AT-SPI, with a test notification
  # server on a private session bus (scripts/check-file-manager.sh)
  nemo
  # jpegtran, what the lossless caption's benchmark measures itself against, and the
  # tests' arithmetic-coded and restart-marker fixtures of real JPEG files
  libjpeg-turbo-progs
)
# clang, its sanitizer and libFuzzer runtimes, llvm-symbolizer for readable reports
sanitizers=(clang libclang-rt-14-dev llvm)
package=(dpkg-dev file lintian appstream desktop-file-utils man-db debootstrap reuse)
# The faces the package recommends, which change the desktop's default sans face: the
# window keeps its geometry and the captions their faces with them installed.
ci=(fonts-noto-core)

packages=("${build[@]}")
for option in "$@"; do
  case "$option" in
    --tests) packages+=("${tests[@]}") ;;
    --sanitizers) packages+=("${tests[@]}" "${sanitizers[@]}") ;;
    --package) packages+=("${package[@]}") ;;
    --ci) packages+=("${tests[@]}" "${sanitizers[@]}" "${package[@]}" "${ci[@]}") ;;
    *) echo "install-deps.sh: unknown option $option (--tests, --sanitizers, --package, --ci)" >&2; exit 2 ;;
  esac
done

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
