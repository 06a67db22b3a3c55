// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Translations.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char* Domain = "quorvel";

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  const std::string path(buffer, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/'));
}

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
  const std::string programFolder = ProgramFolder();
  const std::string buildFolder = QUORVEL_BUILD_DIR;
  if (!programFolder.empty() && programFolder.compare(0, buildFolder.size(), buildFolder) == 0 &&
      (programFolder.size() == buildFolder.size() || programFolder[buildFolder.size()] == '/')) {
    return buildFolder + "/locale";
  }
  if (!programFolder.empty()) {
    const std::string beside = programFolder + "/" QUORVEL_LOCALEDIR_FROM_BINDIR;
    if (IsFolder(beside)) return beside;
  }
  return QUORVEL_LOCALEDIR;
}

void StartTranslations() {
  std::setlocale(LC_ALL, "");
  bindtextdomain(Domain, CatalogueFolder().c_str());
  bind_textdomain_codeset(Domain, "UTF-8");
}
