// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Translations.h"

#include <libintl.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ProgramPlaces.h"

namespace {

constexpr const char* Domain = "quorvel";

}  // namespace

const char* Translate(const char* text) {
  if (!text || !*text) return text;
  return dgettext(Domain, text);
}

const char* TranslatePlural(const char* singular, const char* plural, unsigned long count) {
  return dngettext(Domain, singular, plural, count);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

std::string CatalogueFolder() {
  if (const char* folder = std::getenv("QUORVEL_LOCALEDIR"); folder && *folder) return folder;
  // The nearest folder above the program (its own included) that holds the locale
  // folder: the prefix of an installed program (<prefix>/bin), the build folder in a
  // build tree, where the build compiles the catalogues. No path of the build is
  // compiled in, so builds in different folders write the same program.
  std::string found = FindNearestAbove(ProgramFolder(), QUORVEL_LOCALEDIR_RELATIVE, TEntryKind::Folder);
  return found.empty() ? QUORVEL_LOCALEDIR : found;
}

void StartTranslations() {
  std::setlocale(LC_ALL, "");
  bindtextdomain(Domain, CatalogueFolder().c_str());
  bind_textdomain_codeset(Domain, "UTF-8");
}

std::string CatalogueLanguage() {
  // gettext gives the header of the catalogue it chose for the empty text; no catalogue
  // (English, the C locale) gives the empty text back.
  const std::string header = dgettext(Domain, "");
  const std::string field = "\nLanguage: ";
  const size_t at = ("\n" + header).find(field);
  if (at == std::string::npos) return {};
  const size_t start = at + field.size() - 1;
  return header.substr(start, header.find('\n', start) - start);
}

bool IsRightToLeft(const std::string& language) {
  const std::string code = language.substr(0, language.find_first_of("_@."));
  for (const char* rtl : {"ar", "he", "fa", "ur", "yi", "ps", "sd", "ug", "dv", "ckb"}) {
    if (code == rtl) return true;
  }
  return false;
}
