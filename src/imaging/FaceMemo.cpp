// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FaceMemo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "FileUtils.h"  // CreateFolders
#include "SafeWrite.h"
#include "SysUtils.h"

namespace {

constexpr const char* Header = "quorvel caption faces 1";

// What fontconfig reads from the environment to find its configuration, its fonts and
// the languages it prefers faces for.
constexpr const char* ChoosingVariables[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",   "XDG_CACHE_HOME",  "FC_LANG",            "LC_ALL", "LC_CTYPE", "LANG"};

std::string EnvironmentLine(const char* name) {
  const char* value = std::getenv(name);
  return std::string("env ") + name + (value ? std::string("=") + value : std::string());
}

// True when path changed at or after when (within the file system clock's coarser
// step, which may trail the system clock by a tick).
bool ChangedSince(const std::string& path, const timespec& when) {
  if (when.tv_sec == 0 && when.tv_nsec == 0) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  constexpr long long Tick = 20'000'000;  // nanoseconds
  const long long changed = static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  const long long drawn = static_cast<long long>(when.tv_sec) * 1'000'000'000 + when.tv_nsec;
  return changed >= drawn - Tick;
}

// A path's state: absent, or its inode, size and modification time.
std::string Stamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) +
         '.' + std::to_string(st.st_mtim.tv_nsec);
}

// Written between tabs on a line of its own: holds neither.
bool Plain(const std::string& text) { return text.find_first_of("\t\n") == std::string::npos; }

}  // namespace

std::string FaceMemoPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') return std::string(cache) + "/quorvel/caption-faces";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.cache/quorvel/caption-faces";
  return std::string();
}

std::map<std::string, TFaceLocation> ReadFaceMemo(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != Header) return {};
  for (const char* name : ChoosingVariables) {
    if (!std::getline(in, line) || line != EnvironmentLine(name)) return {};
  }
  std::map<std::string, TFaceLocation> faces;
  while (std::getline(in, line)) {
    if (line == "end") return faces;
    if (line.rfind("watch ", 0) == 0) {
      // "watch <stamp>\t<path>"
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || line.substr(6, tab - 6) != Stamp(line.substr(tab + 1))) return {};
    } else if (line.rfind("face ", 0) == 0) {
      // "face <name>\t<file>\t<index>\t<family>"
      std::istringstream fields(line.substr(5));
      std::string name, index;
      TFaceLocation location;
      if (!std::getline(fields, name, '\t') || !std::getline(fields, location.File, '\t') ||
          !std::getline(fields, index, '\t') || !std::getline(fields, location.Family)) {
        return {};
      }
      char* end = nullptr;
      location.Index = static_cast<int>(std::strtol(index.c_str(), &end, 10));
      if (index.empty() || *end != '\0') return {};
      faces[name] = location;
    } else {
      return {};
    }
  }
  return {};  // cut short
}

void WriteFaceMemo(const std::string& path, const TFaceMemo& memo) {
  if (path.empty()) return;
  std::string text = std::string(Header) + '\n';
  for (const char* name : ChoosingVariables) {
    const std::string line = EnvironmentLine(name);
    if (line.find('\n') != std::string::npos) return;
    text += line + '\n';
  }
  for (const std::string& watched : memo.Watched) {
    if (!Plain(watched) || ChangedSince(watched, memo.DrawnAt)) return;
    text += "watch " + Stamp(watched) + '\t' + watched + '\n';
  }
  for (const auto& [name, location] : memo.Faces) {
    if (!Plain(name) || !Plain(location.File) || !Plain(location.Family)) return;
    text += "face " + name + '\t' + location.File + '\t' + std::to_string(location.Index) + '\t' + location.Family + '\n';
  }
  text += "end\n";
  // Replaced whole, so that processes that write it at once, or read it meanwhile, each
  // see one whole memo.
  try {
    CreateFolders(ExtractFilePath(path));
    ReplaceFileContents(path, text.data(), text.size());
  } catch (const Exception&) {
    // No memo: the next process resolves the faces again.
  }
}
