// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgramPlaces.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

// Finds the running program's folder through the kernel's link to its executable, and searches
// from a given folder up to the root for an entry.
std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long path without an error, so a full buffer counts as failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  const std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FindNearestAbove(const std::string& start, const std::string& relative, TEntryKind kind) {
  if (!start.starts_with('/')) return {};
  std::string folder = start;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();  // the root becomes ""
  for (;;) {
    const std::string candidate = folder + "/" + relative;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && (kind == TEntryKind::Any || S_ISDIR(st.st_mode))) return candidate;
    if (folder.empty()) return {};
    // "/opt/bin" becomes "/opt", then "", which tests "/" + relative last.
    folder.resize(folder.rfind('/'));
  }
}
