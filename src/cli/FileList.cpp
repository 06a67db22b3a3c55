// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileList.h"

#include <unistd.h>

#include <cerrno>

#include "FileUtils.h"
#include "SysUtils.h"
#include "Translations.h"

// Turns a list of entries, from a file or standard input, into separate strings: ReadEntryList
// gathers the whole text, then SplitEntries cuts it at NULs or line breaks.
std::vector<std::string> SplitEntries(const std::string& text, bool nulSeparated) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::vector<std::string> entries;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(separator, from);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    // Drops the CR of a CRLF line end; with NUL separators a CR stays part of the name.
    if (!nulSeparated && last > from && text[last - 1] == '\r') --last;
    // Empty entries are left out: "a\n\nb" gives a and b.
    if (last > from) entries.emplace_back(text, from, last - from);
    from = end + 1;
  }
  return entries;
}

std::vector<std::string> ReadEntryList(const std::string& path, bool nulSeparated) {
  std::string text;
  if (path == "-") {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      // A read interrupted by a signal is tried again, not reported as a failure.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) RaiseOpenError("-", errno);
      if (got == 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
  } else {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    text.assign(bytes.begin(), bytes.end());
  }
  return SplitEntries(text, nulSeparated);
}
