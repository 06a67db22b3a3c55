// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileAttributes.h"

#include <cerrno>
#include <optional>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Calls list(buffer, size) with a buffer grown until the answer fits; the answer, or
// nothing when the call fails (no attributes on this file system, say).
template <typename TList>
std::optional<std::string> GrowingRead(TList list) {
  std::string buffer(256, '\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t length = list(buffer.data(), buffer.size());
    if (length >= 0) {
      buffer.resize(static_cast<size_t>(length));
      return buffer;
    }
    if (errno != ERANGE) return std::nullopt;
    const ssize_t needed = list(nullptr, 0);
    if (needed < 0) return std::nullopt;
    buffer.assign(static_cast<size_t>(needed) + 256, '\0');
  }
  return std::nullopt;
}

}  // namespace

TFileAttributes AttributesOf(const struct stat& st) {
  TFileAttributes attributes;
  attributes.Permissions = st.st_mode & 07777;
  attributes.Owner = st.st_uid;
  attributes.Group = st.st_gid;
  attributes.Access = st.st_atim;
  attributes.Modify = st.st_mtim;
  return attributes;
}

TExtendedAttributes ReadExtendedAttributes(int fd, int folderFd, const std::string& name) {
  TExtendedAttributes attributes;
  // The system has no extended-attribute calls relative to a folder; its descriptor's
  // entry under /proc names the same folder, however it was reached.
  const std::string path =
      fd >= 0 ? std::string() : (folderFd >= 0 ? "/proc/self/fd/" + std::to_string(folderFd) + "/" : "") + name;
  const auto names = GrowingRead([&](char* buffer, size_t size) {
    return fd >= 0 ? flistxattr(fd, buffer, size) : llistxattr(path.c_str(), buffer, size);
  });
  if (!names) return attributes;
  for (size_t at = 0; at < names->size();) {
    const std::string key = names->c_str() + at;
    at += key.size() + 1;
    if (key.empty()) continue;
    const auto value = GrowingRead([&](char* buffer, size_t size) {
      return fd >= 0 ? fgetxattr(fd, key.c_str(), buffer, size) : lgetxattr(path.c_str(), key.c_str(), buffer, size);
    });
    if (value) attributes.emplace_back(key, *value);
  }
  return attributes;
}

bool ApplyAttributes(int fd, const TFileAttributes& attributes) {
  if (fchown(fd, attributes.Owner, attributes.Group) != 0) {
    (void)!fchown(fd, static_cast<uid_t>(-1), attributes.Group);
  }
  if (fchmod(fd, attributes.Permissions & 07777) != 0) return false;
  for (const auto& [key, value] : attributes.Extended) {
    (void)fsetxattr(fd, key.c_str(), value.data(), value.size(), 0);
  }
  return true;
}

void ApplyTimes(int fd, const TFileAttributes& attributes) {
  const timespec stamps[2] = {attributes.Access, attributes.Modify};
  (void)futimens(fd, stamps);
}
