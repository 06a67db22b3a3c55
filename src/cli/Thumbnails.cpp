// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Thumbnails.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "FileUtils.h"

namespace {

// "file://" and the path, its bytes escaped as %XX except letters, digits and those in
// plain.
std::string EscapedUri(const std::string& path, const char* plain) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // Unsigned, so that bytes from 0x80 up give an index of 8 to 15 into Hex instead of a negative
    // one.
    const auto byte = static_cast<unsigned char>(c);
    // strchr also finds the terminating zero, so a zero byte is ruled out first and gets escaped.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        (byte != 0 && std::strchr(plain, c))) {
      uri += c;
    } else {
      uri += '%';
      // A space becomes %20. The case of the digits matters, since the URI's text is what gets
      // hashed.
      uri += Hex[byte >> 4];
      uri += Hex[byte & 15];
    }
  }
  return uri;
}

// The path made absolute, with "." and empty parts dropped and ".." taken back a level
// (as a file manager shows it, links not resolved).
std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    // Empty tells Forget that there is no absolute path to look for.
    if (!getcwd(cwd, sizeof cwd)) return {};
    full = std::string(cwd) + "/" + full;
  }
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= full.size()) {
    size_t end = full.find('/', from);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(from, end - from);
    // "/a/./b//../c" keeps a and b, drops b again at "..", and ends as "/a/c". At the root ".."
    // has nothing to take back and is ignored.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    from = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

// A relative XDG_CACHE_HOME is passed over for HOME. With neither usable the result is empty, and
// the cache then has no folders and removes nothing.
std::string CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') return std::string(cache) + "/thumbnails";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.cache/thumbnails";
  return {};
}

}  // namespace

std::vector<std::string> ThumbnailUris(const std::string& absolutePath) {
  std::vector<std::string> uris = {EscapedUri(absolutePath, "-_.!~*'()/&=:@+$,")};
  const std::string qt = EscapedUri(absolutePath, "-_.!~*'()/&=:@+$,;");
  if (qt != uris.front()) uris.push_back(qt);
  return uris;
}

std::string ThumbnailName(const std::string& uri) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(uri.data(), uri.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char Hex[] = "0123456789abcdef";
  std::string name;
  // An MD5 digest has 16 bytes, each written as two digits, high half first.
  for (unsigned i = 0; i < size; ++i) {
    name += Hex[digest[i] >> 4];
    name += Hex[digest[i] & 15];
  }
  return name + ".png";
}

TThumbnailCache::TThumbnailCache() : TThumbnailCache(CacheFolder()) {}

TThumbnailCache::TThumbnailCache(const std::string& folder) {
  if (folder.empty()) return;
  // Size folders are taken as found, not from a fixed list. One created after this is not searched
  // by Forget.
  for (const std::string& name : FolderNames(folder)) {
    if (name == "." || name == "..") continue;
    const std::string sizeFolder = folder + "/" + name;
    if (name == "fail") {
      // fail/<program>/: one folder for each program that gave up on the picture.
      for (const std::string& program : FolderNames(sizeFolder)) {
        if (program != "." && program != "..") FFolders.push_back(sizeFolder + "/" + program + "/");
      }
    } else {
      FFolders.push_back(sizeFolder + "/");
    }
  }
}

size_t TThumbnailCache::Forget(const std::string& path) const {
  if (FFolders.empty()) return 0;
  // A set, because the shown and the resolved path are the same when no link is involved.
  std::set<std::string> paths;
  const std::string shown = AbsolutePath(path);
  if (!shown.empty()) paths.insert(shown);
  char resolved[PATH_MAX];
  // This fails when the file is not there; the path as shown is still tried.
  if (realpath(path.c_str(), resolved)) paths.insert(resolved);
  size_t removed = 0;
  for (const std::string& absolute : paths) {
    for (const std::string& uri : ThumbnailUris(absolute)) {
      const std::string name = ThumbnailName(uri);
      for (const std::string& folder : FFolders) {
        // A missing thumbnail is the ordinary case, so a failed unlink is just not counted.
        if (unlink((folder + name).c_str()) == 0) ++removed;
      }
    }
  }
  return removed;
}
