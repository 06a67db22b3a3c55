// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as a settings file: every key that reading finds is written back with the
// value read, and afterwards every key reads as before. A name the writer refuses (one
// that reading would not give back unchanged) leaves the file byte for byte as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "IniFiles.h"
#include "SysUtils.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string GFolder;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-ini-XXXXXX").string();
  Require(mkdtemp(pattern.data()) != nullptr);
  GFolder = pattern;
  std::atexit([] { std::filesystem::remove_all(GFolder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = GFolder + "/quorvel.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Require(out.good());
  }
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
