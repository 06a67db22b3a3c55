# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# cmake -DPREFIX= -DAPP_ID= -DVERSION= -DBINDIR= -DDATADIR= -DICON_SIZES= -DCHANGELOG=
#       -DLANGUAGES= -P InstalledMetadata.cmake
# Checks an installed tree for what makes a desktop show the program wrongly or not
# at all: a desktop entry that starts a program or names an icon that isn't there, a
# metainfo whose id or launchable misses the desktop entry, an icon drawn at another
# size than its folder says, release notes that lag behind the project's version, and a
# language whose catalogue is installed but whose menu entry or description stays English.
set(failures)
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

set(desktop ${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop)
file(STRINGS ${desktop} exec_line REGEX "^Exec=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${exec_line}")
if(NOT EXISTS ${PREFIX}/${BINDIR}/${program})
  fail("${desktop}: Exec names '${program}', which is not in ${BINDIR}")
endif()
file(STRINGS ${desktop} icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=${APP_ID}")
  fail("${desktop}: '${icon_line}' is not the application id")
endif()

set(metainfo ${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
file(READ ${metainfo} text)
if(NOT text MATCHES "<id>${APP_ID}</id>")
  fail("${metainfo}: its id is not ${APP_ID}")
endif()
if(NOT text MATCHES "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>")
  fail("${metainfo}: it does not launch ${APP_ID}.desktop")
endif()
if(NOT text MATCHES "<release version=\"([^\"]*)\"" OR NOT CMAKE_MATCH_1 STREQUAL VERSION)
  fail("${metainfo}: the newest release is '${CMAKE_MATCH_1}', the project is ${VERSION}")
endif()
string(REGEX MATCHALL "<binary>[^<]*</binary>" binaries "${text}")
foreach(binary IN LISTS binaries)
  string(REGEX REPLACE "</?binary>" "" binary "${binary}")
  if(NOT EXISTS ${PREFIX}/${BINDIR}/${binary})
    fail("${metainfo}: provides '${binary}', which is not in ${BINDIR}")
  endif()
endforeach()

foreach(lang IN LISTS LANGUAGES)
  foreach(key IN ITEMS GenericName Comment Keywords)
    file(STRINGS ${desktop} line REGEX "^${key}\\[${lang}\\]=")
    if(NOT line)
      fail("${desktop}: no ${key}[${lang}]")
    endif()
  endforeach()
  if(NOT text MATCHES "<summary xml:lang=\"${lang}\">" OR NOT text MATCHES "<p xml:lang=\"${lang}\">")
    fail("${metainfo}: no summary or description in ${lang}")
  endif()
endforeach()

file(STRINGS ${CHANGELOG} first_entry LIMIT_COUNT 1)
if(NOT first_entry MATCHES "^quorvel \\(${VERSION}\\) ")
  fail("${CHANGELOG}: the newest entry '${first_entry}' is not version ${VERSION}")
endif()

# A PNG's width and height are the two big-endian words after the IHDR tag.
foreach(size IN LISTS ICON_SIZES)
  set(icon ${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  file(READ ${icon} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${header}" 0 8 width_hex)
  string(SUBSTRING "${header}" 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    fail("${icon}: drawn at ${width} x ${height}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
