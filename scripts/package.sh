#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package: installs what is missing, configures an optimised build
# for /usr with Debian's hardening flags in build-package/ (or BUILD), builds it and
# packs it. Prints the path of the package, quorvel_<version>_<arch>.deb.
#
#   scripts/package.sh [--with-tests] [BUILD]
#
# --with-tests builds the test programs in the same tree too, with warnings as errors
# as the presets do, so that CI tests the very programs it then packs; the programs and
# the package are the same bytes as without it.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
if [ "${1:-}" = --with-tests ]; then
  tests=ON
  shift
fi
build="${1:-build-package}"

bash scripts/install-deps.sh --package

# A release is reproducible: every date it holds is that of the last commit (or the
# SOURCE_DATE_EPOCH given), never the time of the build. The build maps the paths of
# the tree and of its own folder away itself (CMakeLists.txt), and nothing else of the
# build's folder, host or time goes into the programs, the manual pages or the archive,
# so two builds of one commit write the same bytes whatever their folders are called
# (scripts/check-reproducible.sh checks it).
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
fi
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then export SOURCE_DATE_EPOCH; fi

# The flags every Debian package is built with (hardening: stack protector,
# fortified functions, read-only relocations, immediate binding).
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
# Their own path maps are left out: dpkg-buildflags drops them for a path that holds a
# blank, and the build's maps cover every path.
flags() { dpkg-buildflags --get "$1" | sed -E 's/(^| )-f[a-z]+-prefix-map=[^ ]*//g'; }
cflags="$(flags CFLAGS) $(flags CPPFLAGS)"
cxxflags="$(flags CXXFLAGS) $(flags CPPFLAGS)"
ldflags="$(flags LDFLAGS)"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
# ccache's base_dir turns the paths the compiler sees into relative ones, which then
# land in the programs' debug data (and so in their build ids) unlike in a build
# without it: keep the paths as the build gives them.
export CCACHE_BASEDIR=
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_BUILD_TESTS="$tests" -DQUORVEL_WERROR="$tests" "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/quorvel_*.deb
