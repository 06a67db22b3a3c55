// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "IniFiles.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "FileUtils.h"
#include "SafeWrite.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool SameName(const std::string& a, const std::string& b) { return LowerCaseAscii(a) == LowerCaseAscii(b); }

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A line ends at LF, CRLF or a lone CR, so no value read can hold a line break.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

enum class TLineKind { Other, Section, Key };

struct TIniLine {
  TLineKind Kind = TLineKind::Other;
  std::string Name;   // trimmed, as written
  std::string Value;  // trimmed and unquoted; keys only
};

// A byte-order mark, as some editors write at the start of a file, belongs to no name.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

TIniLine ParseLine(const std::string& line) {
  TIniLine parsed;
  const std::string text = TrimBlanks(line.starts_with(kByteOrderMark) ? line.substr(kByteOrderMark.size()) : line);
  if (text.empty() || text[0] == ';' || text[0] == '#') return parsed;
  if (text[0] == '[') {
    const size_t close = text.find(']');
    if (close != std::string::npos) {
      parsed.Kind = TLineKind::Section;
      parsed.Name = TrimBlanks(text.substr(1, close - 1));
    }
    return parsed;
  }
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return parsed;
  parsed.Name = TrimBlanks(text.substr(0, equals));
  if (parsed.Name.empty()) return parsed;
  parsed.Kind = TLineKind::Key;
  parsed.Value = TrimBlanks(text.substr(equals + 1));
  const size_t n = parsed.Value.size();
  if (n >= 2 && (parsed.Value[0] == '"' || parsed.Value[0] == '\'') && parsed.Value[n - 1] == parsed.Value[0]) {
    parsed.Value = parsed.Value.substr(1, n - 2);
  }
  return parsed;
}

// Where a key lives in the lines of a file: the first section of that name and the
// first key of that name within it. Positions are npos when missing.
struct TKeyPlace {
  size_t Section = std::string::npos;
  size_t Key = std::string::npos;
  // The line after which a new key of the section goes: its last key line, else its
  // header.
  size_t LastKeyLine = std::string::npos;
  TIniLine Parsed;
};

TKeyPlace FindKey(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
  TKeyPlace place;
  for (size_t i = 0; i < lines.size(); ++i) {
    TIniLine parsed = ParseLine(lines[i]);
    if (parsed.Kind == TLineKind::Section) {
      if (place.Section != std::string::npos) break;
      if (SameName(parsed.Name, section)) place.Section = place.LastKeyLine = i;
    } else if (parsed.Kind == TLineKind::Key && place.Section != std::string::npos) {
      place.LastKeyLine = i;
      if (place.Key == std::string::npos && SameName(parsed.Name, key)) {
        place.Key = i;
        place.Parsed = std::move(parsed);
      }
    }
  }
  return place;
}

// Cuts at maxLength bytes, stepping back over a UTF-8 character that the cut would split.
std::string CutValue(const std::string& text, size_t maxLength) {
  if (text.size() <= maxLength) return text;
  size_t cut = maxLength;
  auto isContinuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  if (isContinuation(cut)) {
    size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && isContinuation(lead - 1)) --lead;
    if (lead > 0) {
      const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (length > cut - (lead - 1)) cut = lead - 1;
    }
  }
  return text.substr(0, cut);
}

// The value as it is written: line breaks become blanks, and quotes protect what
// reading would otherwise drop.
std::string ValueLine(const std::string& value) {
  std::string text;
  text.reserve(value.size() + 2);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    text += (value[i] == '\r' || value[i] == '\n') ? ' ' : value[i];
  }
  const size_t n = text.size();
  const bool blankAtEnd = n > 0 && (IsBlank(text[0]) || IsBlank(text[n - 1]));
  const bool quoted = n >= 2 && (text[0] == '"' || text[0] == '\'') && text[n - 1] == text[0];
  return (blankAtEnd || quoted) ? "\"" + text + "\"" : text;
}

// Only a name that reading gives back unchanged may be written: reading drops blanks
// at the ends and a leading byte-order mark, and ends a line at a line break.
bool ValidName(const std::string& name) {
  return !name.empty() && !HasLineBreak(name) && !IsBlank(name.front()) && !IsBlank(name.back()) &&
         !name.starts_with(kByteOrderMark);
}

bool ValidSectionName(const std::string& section) {
  return ValidName(section) && section.find(']') == std::string::npos;
}

bool ValidKeyName(const std::string& key) {
  return ValidName(key) && key.find('=') == std::string::npos && key[0] != '[' && key[0] != ';' &&
         key[0] != '#';
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// Makes every missing folder of path; a failure shows up when the file is written.
void ForceDirectories(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    (void)mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  if (!folder.empty()) (void)mkdir(folder.c_str(), 0700);
}

// The lines of the file; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& fileName) {
  try {
    const std::vector<unsigned char> bytes = ReadFileBytes(fileName);
    return SplitLines(std::string(bytes.begin(), bytes.end()));
  } catch (const Exception&) {
    return {};
  }
}

void AddNameOnce(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& known : names) {
    if (SameName(known, name)) return;
  }
  names.push_back(name);
}

}  // namespace

std::string SettingsFilePath(const std::string& fileName) {
  std::string folder;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored, so the location never depends on the current folder.
  if (config && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* entry = getpwuid(getuid());
      home = entry ? entry->pw_dir : nullptr;
    }
    if (home && *home) folder = std::string(home) + "/.config";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return fileName;
  return folder == "/" ? folder + fileName : folder + "/" + fileName;
}

std::string GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, size_t maxLength,
                                     const std::string& fileName) {
  const TKeyPlace place = FindKey(ReadLines(fileName), section, key);
  return CutValue(place.Key != std::string::npos ? place.Parsed.Value : defaultValue, maxLength);
}

bool WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                const std::string& value, const std::string& fileName) {
  if (!ValidSectionName(section) || !ValidKeyName(key)) {
    errno = EINVAL;
    return false;
  }
  std::vector<std::string> lines;
  struct stat st;
  if (stat(fileName.c_str(), &st) == 0) {
    // A file that exists but cannot be read is left alone rather than replaced.
    try {
      const std::vector<unsigned char> bytes = ReadFileBytes(fileName);
      lines = SplitLines(std::string(bytes.begin(), bytes.end()));
    } catch (const Exception&) {
      return false;
    }
  } else if (errno != ENOENT) {
    return false;
  }

  const std::string keyLine = key + "=" + ValueLine(value);
  const TKeyPlace place = FindKey(lines, section, key);
  if (place.Key != std::string::npos) {
    lines[place.Key] = keyLine;
  } else if (place.Section != std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.LastKeyLine + 1), keyLine);
  } else {
    if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + section + "]");
    lines.push_back(keyLine);
  }

  const std::string text = JoinLines(lines);
  try {
    ReplaceFileContents(fileName, text.data(), text.size());
  } catch (const Exception&) {
    return false;
  }
  return true;
}

std::vector<std::string> ReadProfileSectionNames(const std::string& fileName) {
  std::vector<std::string> names;
  for (const std::string& line : ReadLines(fileName)) {
    const TIniLine parsed = ParseLine(line);
    if (parsed.Kind == TLineKind::Section) AddNameOnce(names, parsed.Name);
  }
  return names;
}

std::vector<std::string> ReadProfileKeyNames(const std::string& section, const std::string& fileName) {
  std::vector<std::string> names;
  bool inSection = false, seen = false;
  for (const std::string& line : ReadLines(fileName)) {
    const TIniLine parsed = ParseLine(line);
    if (parsed.Kind == TLineKind::Section) {
      if (inSection) break;
      inSection = !seen && SameName(parsed.Name, section);
      seen = seen || inSection;
    } else if (parsed.Kind == TLineKind::Key && inSection) {
      AddNameOnce(names, parsed.Name);
    }
  }
  return names;
}

TIniFile::TIniFile(const std::string& fileName)
    : FFileName(fileName),
      FFilePath(fileName.find('/') == std::string::npos ? SettingsFilePath(fileName) : fileName) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  return GetPrivateProfileStringA(section, key, defaultValue, MaxValueLength, FFilePath);
}

std::vector<std::string> TIniFile::ReadSections() const { return ReadProfileSectionNames(FFilePath); }

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  return ReadProfileKeyNames(section, FFilePath);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  ForceDirectories(ExtractFilePath(FFilePath));
  if (!WritePrivateProfileStringA(section, key, value, FFilePath)) {
    throw EIniFileException(Format(_("Unable to write to %s"), FFileName.c_str()));
  }
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
  std::string text = ReadString(section, key, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}
