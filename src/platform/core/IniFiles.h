// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// INI profile files: the private-profile functions and the INI file class over them.
//
// The form they read and write: "[Section]" lines and "key=value" lines; section and
// key names match without regard to ASCII letter case; blanks (spaces, tabs) around
// names and values are dropped on read, and so are the quotes of a value wrapped in
// matching double or single quotes. Comment lines (";" or "#"), lines without "=",
// and unknown keys and sections are kept as they are. The first of repeated sections,
// and of repeated keys within it, is the one read and updated. Lines end in LF when
// written; CRLF and lone CR read the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where a settings file of the given bare name lives: $XDG_CONFIG_HOME/<name>, or
// $HOME/.config/<name> when that variable is unset, empty or not an absolute path.
// Nothing is created here.
std::string SettingsFilePath(const std::string& fileName);

// The value of key in section of the INI file at fileName (a path, used as it is), cut
// to at most maxLength bytes without splitting a UTF-8 character; defaultValue (cut
// the same way) when the file, the section or the key is missing or the file cannot be
// read. Never raises.
std::string GetPrivateProfileStringA(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, size_t maxLength,
                                     const std::string& fileName);

// Sets key in section to value: an existing key gets its new value in place, a new key
// goes after the last key of its section, a new section at the end of the file. The
// whole file is replaced the safe way (ReplaceFileContents): on failure it is as it was.
// A value can never break the structure: each line break in it (CR, LF or CRLF) is
// written as one blank, and a value that would not read back as given (blanks at an
// end, or wrapped in matching quotes) is written wrapped in double quotes.
// Returns false when the file cannot be read or written, and for a name that reading
// would not give back unchanged: an empty name, a name with a line break, blanks at an
// end or a byte-order mark at its start, a section name with "]", a key with "=" or
// starting with "[", ";" or "#". The folder must exist.
bool WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                const std::string& value, const std::string& fileName);

// The names of the sections of the INI file at fileName, each once (the first spelling
// of names equal but for letter case), in file order; none when it cannot be read.
std::vector<std::string> ReadProfileSectionNames(const std::string& fileName);
// The names of the keys that reading finds in section (its first occurrence), each once,
// in file order.
std::vector<std::string> ReadProfileKeyNames(const std::string& section, const std::string& fileName);

// An INI file named as the program opens it. A bare name (no "/") lives at the settings
// location (SettingsFilePath); a name with a folder part is used as it is. Nothing is
// held between calls: each read reads the file, each write is one update on disk.
class TIniFile {
public:
  // The longest value a read returns, in bytes.
  static constexpr size_t MaxValueLength = 2047;

  explicit TIniFile(const std::string& fileName);

  // The name as opened: the one the error message carries.
  const std::string& FileName() const { return FFileName; }
  // Where the file lives.
  const std::string& FilePath() const { return FFilePath; }

  // The section names and a section's key names, as ReadProfileSectionNames and
  // ReadProfileKeyNames give them.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Makes the folder when it is missing. Raises EIniFileException
  // "Unable to write to <name as opened>" when the update cannot be made.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // A signed 32-bit number in the syntax of TryStrToInt, after a leading "0x" or "0X" of
  // a text longer than two characters has become "$"; defaultValue for anything else.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
  // True for any number but 0; defaultValue when the value is no number.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  // Writes "1" or "0".
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Every write is already on disk, so there is nothing to hand over.
  void UpdateFile() {}

private:
  std::string FFileName;
  std::string FFilePath;
};
