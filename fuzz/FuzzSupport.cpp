// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// Unlike assert, it stays active in builds that define NDEBUG.
void Require(bool condition) {
  if (!condition) std::abort();
}

namespace {

// The folder, removed with everything in it when the process exits.
struct TScratchFolder {
  std::string Path;
  // Runs at a normal exit; an abort, as from Require, skips it and leaves the folder behind.
  ~TScratchFolder() {
    // Taking the error as a value keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
};

std::string MakeFolder(const char* target) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string("quorvel-fuzz-") + target + "-XXXXXX")).string();
  Require(mkdtemp(pattern.data()) != nullptr);
  return pattern;
}

}  // namespace

const std::string& ScratchFolder(const char* target) {
  // Only the first call makes the folder; later calls return the same one whatever target they
  // pass.
  static const TScratchFolder folder{MakeFolder(target)};
  return folder.Path;
}

// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Require(out.good());
}
