# SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Writes the help page in one language: po4a puts the catalogue's texts into the English
# page (whatever a catalogue lacks stays English, and the catalogue checks fail on it);
# a language written right to left gets dir="rtl" on the page.
# -DPO4A_TRANSLATE=... -DINPUT=<English page> -DCATALOGUE=<lang.po> -DOUTPUT=... -DRTL=ON|OFF
# po4a hands the catalogue's path to msgfmt through a shell, unquoted: give it the bare
# name, from the catalogue's folder, so a build path with a blank still works.
get_filename_component(catalogueFolder ${CATALOGUE} DIRECTORY)
get_filename_component(catalogueName ${CATALOGUE} NAME)
execute_process(
  COMMAND ${PO4A_TRANSLATE} --format xhtml --master ${INPUT} --master-charset UTF-8 --po ${catalogueName}
          --localized ${OUTPUT}.tmp --localized-charset UTF-8 --keep 0 --option "untranslated=<style> <title>"
  WORKING_DIRECTORY ${catalogueFolder}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "po4a-translate failed on ${CATALOGUE}")
endif()
file(READ ${OUTPUT}.tmp page)
file(REMOVE ${OUTPUT}.tmp)
if(RTL)
  string(REGEX REPLACE "<html lang=\"([^\"]*)\">" "<html lang=\"\\1\" dir=\"rtl\">" page "${page}")
endif()
file(WRITE ${OUTPUT} "${page}")
