// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as a settings file: every key that reading finds is written back with the
// value read, and afterwards every key reads as before. A name the writer refuses (one
// that reading would not give back unchanged) leaves the file byte for byte as it was.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "IniFiles.h"
#include "SysUtils.h"

namespace {

using TValues = std::map<std::pair<std::string, std::string>, std::string>;

TValues ReadAll(const TIniFile& ini) {
  TValues values;
  for (const std::string& section : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(section)) {
      values[{section, key}] = ini.ReadString(section, key, "\x01missing");
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder("ini") + "/quorvel.ini";
  WriteWhole(path, data, size);
  TIniFile ini(path);
  const TValues before = ReadAll(ini);
  for (const auto& [name, value] : before) {
    const std::string bytes = ReadWhole(path);
    try {
      ini.WriteString(name.first, name.second, value);
    } catch (const EIniFileException&) {
      Require(ReadWhole(path) == bytes);
    }
  }
  Require(ReadAll(ini) == before);
  return 0;
}
