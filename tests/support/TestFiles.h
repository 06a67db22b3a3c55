// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Helpers for tests that work on real files: a private temporary folder, whole-file
// reads and writes, a scoped environment variable, and a file size limit that makes
// writes fail even for root.

#include <gtest/gtest.h>
#include <sys/resource.h>

// What the tests that use these helpers also use, so that they can rely on it here.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempFolder {
public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

  // The names in the folder, to see that no temporary file was left behind.
  std::set<std::string> Names() const { return NamesIn(FPath); }
  static std::set<std::string> NamesIn(const std::string& folder);

private:
  std::string FPath;
};

// The names in folder that start with ".": what a safe replacement leaves when it fails
// to clean up.
std::vector<std::string> HiddenNames(const std::string& folder);

using TBytes = std::vector<unsigned char>;

std::string ReadText(const std::string& path);
TBytes ReadAll(const std::string& path);
// Replaces the file's content; a failed write fails the test that made it.
void WriteText(const std::string& path, const std::string& text);
void WriteAll(const std::string& path, const TBytes& bytes);

// A copy with the usual permissions, for a test to rewrite: the corpus is read-only.
void CopyWritable(const std::string& from, const std::string& to);

// Sets an environment variable (or removes it, given nullopt) for the scope.
class TScopedEnv {
public:
  TScopedEnv(const char* name, std::optional<std::string> value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

// While it lives, no file of this process can grow beyond maxBytes: writes past it fail
// with EFBIG instead of raising SIGXFSZ. Root is bound by it too. Keep the scope to the
// one call under test, since the test's own output files are bound as well.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t maxBytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

// A test that needs a package the machine lacks (a face, a shell, a tool) skips on a
// developer's machine; where QUORVEL_NO_SKIP is set, as CI sets it, every package must
// be there and the test fails instead, so nothing goes unchecked unnoticed.
bool MissingPackageFails();
#define SKIP_FOR_MISSING_PACKAGE(message)  \
  do {                                     \
    if (MissingPackageFails()) {           \
      GTEST_FAIL() << message;             \
    } else {                               \
      GTEST_SKIP() << message;             \
    }                                      \
  } while (false)
