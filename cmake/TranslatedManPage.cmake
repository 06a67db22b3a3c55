# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Writes a manual page in one language: po4a puts the language's catalogue into the
# scdoc source's paragraphs (read as Markdown-like text, which scdoc's is), and the
# result goes through scdoc and gzip as the English page does (Gzip.cmake).
# -DPO4A_TRANSLATE=... -DSCDOC=... -DINPUT=<page.scd> -DCATALOGUE=<lang.po> -DOUTPUT=<page.gz>
# The first line (the page's name and section) and the licence comments stay out of the
# catalogue: po4a would join them into one paragraph.
set(master ${OUTPUT}.master.scd)
file(READ ${INPUT} source)
# (string(REGEX REPLACE) would anchor "^" again after each match: cut by hand.)
string(FIND "${source}" "\n" end)
string(SUBSTRING "${source}" 0 ${end} header)
math(EXPR end "${end} + 1")
string(SUBSTRING "${source}" ${end} -1 body)
while(body MATCHES "^;")
  string(FIND "${body}" "\n" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${body}" ${end} -1 body)
endwhile()
file(WRITE ${master} "${body}")
# po4a hands the catalogue's path to msgfmt through a shell, unquoted: give it the bare
# name, from the catalogue's folder, so a build path with a blank still works.
get_filename_component(catalogueFolder ${CATALOGUE} DIRECTORY)
get_filename_component(catalogueName ${CATALOGUE} NAME)
execute_process(
  COMMAND ${PO4A_TRANSLATE} --format text --option markdown --master ${master} --master-charset UTF-8
          --po ${catalogueName} --localized ${OUTPUT}.body.scd --localized-charset UTF-8 --keep 0
  WORKING_DIRECTORY ${catalogueFolder}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "po4a-translate failed on ${CATALOGUE}")
endif()
file(READ ${OUTPUT}.body.scd translated)
file(REMOVE ${master} ${OUTPUT}.body.scd)
# Chinese and Japanese text breaks between characters, by groff's rules for the script.
get_filename_component(lang ${CATALOGUE} NAME_WE)
if(lang MATCHES "^ja")
  set(PAGE_MACROS ja.tmac)
elseif(lang MATCHES "^zh")
  set(PAGE_MACROS zh.tmac)
endif()
set(INPUT ${OUTPUT}.scd)
file(WRITE ${INPUT} "${header}\n\n${translated}")
include(${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake)
file(REMOVE ${OUTPUT}.scd)
