// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// What the programs under test cache (the caption face's note) goes to the build tree,
// for them and for the programs they start, not to the cache folder of whoever runs the
// tests.
const bool CacheInBuildTree = [] {
  // Runs during static initialisation; the final 1 replaces a value already in the environment,
  // and child processes inherit the result.
  setenv("XDG_CACHE_HOME", QUORVEL_TEST_CACHE_DIR, 1);
  return true;
}();

}  // namespace

TTempFolder::TTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place and creates the folder, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempFolder::~TTempFolder() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::set<std::string> TTempFolder::NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::vector<std::string> HiddenNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : TTempFolder::NamesIn(folder)) {
    if (!name.empty() && name[0] == '.') names.push_back(name);
  }
  return names;
}

std::string ReadText(const std::string& path) {
  // A file that cannot be opened reads as empty text, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TBytes ReadAll(const std::string& path) {
  const std::string text = ReadText(path);
  return TBytes(text.begin(), text.end());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

void WriteAll(const std::string& path, const TBytes& bytes) { WriteText(path, std::string(bytes.begin(), bytes.end())); }

void CopyWritable(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  // copy_file carries over the source's permissions, so a read-only source would give a read-only
  // copy without this.
  std::filesystem::permissions(to, std::filesystem::perms(0644));
}

TScopedEnv::TScopedEnv(const char* name, std::optional<std::string> value) : FName(name) {
  // The text is copied since setenv may invalidate the pointer. FOld stays without a value when
  // the variable was unset, which the destructor tells apart from an empty one.
  if (const char* old = std::getenv(name)) FOld = old;
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

TScopedEnv::~TScopedEnv() {
  if (FOld) setenv(FName.c_str(), FOld->c_str(), 1);
  else unsetenv(FName.c_str());
}

TFileSizeLimit::TFileSizeLimit(rlim_t maxBytes) {
  // Ignored before the limit is lowered, because the signal's default action ends the process.
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &FOld);
  rlimit limit = FOld;
  // Only the soft limit changes; the hard limit stays, so the destructor may raise the soft one
  // again without privileges.
  limit.rlim_cur = maxBytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  // The limit is lifted before the signal handler returns, the reverse of the constructor's order.
  setrlimit(RLIMIT_FSIZE, &FOld);
  std::signal(SIGXFSZ, FOldHandler);
}

bool MissingPackageFails() {
  const char* value = std::getenv("QUORVEL_NO_SKIP");
  // Unset, empty and "0" mean skipping is allowed; other values, even "no", make the test fail.
  return value && *value && std::string(value) != "0";
}
