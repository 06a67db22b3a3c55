// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The freedesktop thumbnail cache: a file manager keeps a picture's thumbnail as
// <MD5 of the file's URI in hex>.png in each size folder of $XDG_CACHE_HOME/thumbnails
// (and failed attempts under fail/<program>/). A rewritten picture may keep its
// modification time (--keep-time), which is what file managers judge a thumbnail by, so
// its thumbnails are removed rather than trusted to go stale.

#include <string>
#include <vector>

// The addresses a file manager may have hashed for the absolute path: GLib's escaping
// (which the thumbnail convention follows) and Qt's, which leaves more characters plain.
std::vector<std::string> ThumbnailUris(const std::string& absolutePath);

// "<32 lower-case hex digits>.png" for the address.
std::string ThumbnailName(const std::string& uri);

class TThumbnailCache {
public:
  // The cache under $XDG_CACHE_HOME, else ~/.cache; its folders are listed once, here.
  TThumbnailCache();
  // The cache with its top folder at folder (for tests).
  explicit TThumbnailCache(const std::string& folder);

  // Removes every thumbnail of the file at path (relative to the current folder or
  // absolute; a link's own path and the file it leads to both count). Gives how many
  // were removed. Never raises: a thumbnail that stays is no failure of the run.
  size_t Forget(const std::string& path) const;

private:
  std::vector<std::string> FFolders;  // each with a "/" at the end
};
