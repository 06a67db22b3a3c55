# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package, made by `cpack -G DEB` in a build folder (scripts/package.sh
# configures, builds and packs). It holds everything `cmake --install` installs,
# under /usr.

set(QUORVEL_PACKAGE_MAINTAINER "Quorvel Free maintainers <maintainers@quorvel.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tandrel")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "resize JPEG pictures and stamp a date or caption on them")
set(CPACK_PACKAGE_DESCRIPTION [=[
Quorvel Free rewrites a batch of JPEG pictures in place. In its window the
user lists the files (dragged from the file manager or named on the command
line), ticks the options and starts the run. For each picture it can keep
the untouched file as an orig- backup beside it, resize it to 640 x 480,
800 x 600, 1024 x 768 or a custom size, and stamp the date and a caption
white on black into its top-left corner. Files are replaced the safe way,
so a failure never leaves a half-written picture.]=])
if(TARGET quorvel-batch)
  # A line holding only a full stop separates paragraphs in a Debian description.
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n.\n" [=[
The package also holds quorvel-batch, which does the same work from scripts
on many files at once, with the options the window saved.]=])
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.org/")
# The libraries come from the binaries; beyond them the caption needs its two fixed-
# pitch faces. Opening the help page goes through xdg-open, and a Wayland session
# shows the window as a native one, with its icon, only through Qt's Wayland plugin
# (without it Qt falls back to X11). Captions in other scripts are drawn from the
# installed faces that have them: Noto covers the common alphabets and abugidas, and a
# CJK face the Chinese, Japanese and Korean characters (the small one unless the large
# one is there already).
# The readers of quorvel-batch --convert come the same way: libheif1 (which brings
# its HEVC and AV1 decoders, libde265 and dav1d), libwebp7, libwebpdemux2, libpng16-16,
# libtiff6 and liblcms2-2 are found by the shared-library dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-terminus, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, fonts-noto-core, fonts-wqy-microhei | fonts-noto-cjk")
# Nautilus shows the context menu entries only through its Python extensions.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-nautilus")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
