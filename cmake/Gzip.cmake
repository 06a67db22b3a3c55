# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# cmake -DINPUT=<file> -DOUTPUT=<file.gz> [-DSCDOC=<scdoc>] -P Gzip.cmake
# Compresses INPUT into OUTPUT at the best level and without name or time stamp, so
# that every build writes the same bytes; with SCDOC, turns the scdoc source into a
# manual page first, dated SOURCE_DATE_EPOCH when that is set (and loading the groff
# macro file PAGE_MACROS after its title, when that is set).
foreach(var INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Gzip.cmake: ${var} is not set")
  endif()
endforeach()

set(plain ${OUTPUT})
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
if(DEFINED SCDOC)
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${plain}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    file(REMOVE ${plain})
    message(FATAL_ERROR "scdoc failed on ${INPUT}: ${errors}")
  endif()
  # A page in a script written without blanks between words loads groff's rules for
  # breaking its lines (PAGE_MACROS: ja.tmac, zh.tmac), which man would otherwise load
  # only under that locale; without them groff cannot break a line of such text.
  if(PAGE_MACROS)
    file(READ ${plain} page)
    string(REGEX REPLACE "\n(\\.TH [^\n]*)\n" "\n\\1\n.mso ${PAGE_MACROS}\n" page "${page}")
    file(WRITE ${plain} "${page}")
  endif()
else()
  file(COPY_FILE ${INPUT} ${plain})
endif()
execute_process(COMMAND gzip -9 --no-name --force ${plain} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
