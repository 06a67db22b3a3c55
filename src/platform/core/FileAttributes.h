// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What a copy carries over from its source besides the content, as `cp -a` does: the
// owner, group, permission bits, times and extended attributes (user ones such as a
// file manager's tags, the POSIX ACL as system.posix_acl_access, a security label).

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

using TExtendedAttributes = std::vector<std::pair<std::string, std::string>>;

struct TFileAttributes {
  unsigned Permissions = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
  timespec Access{}, Modify{};
  TExtendedAttributes Extended;
};

// The attributes a status read gives, without the extended ones.
TFileAttributes AttributesOf(const struct stat& st);

// The extended attributes of an open file, or (fd below 0) of the entry name in the
// folder open as folderFd, not followed. Those that cannot be read are passed over:
// they never stop a copy.
TExtendedAttributes ReadExtendedAttributes(int fd, int folderFd = -1, const std::string& name = {});

// Gives the open new file owner, group, permission bits and extended attributes, in the
// order `cp -a` sets them (the owner first, since a change of owner clears set-id
// bits). Only the permission bits must be set: false with errno when they cannot be;
// the rest where the system allows.
bool ApplyAttributes(int fd, const TFileAttributes& attributes);

// Gives the open file the access and modification times of attributes; where the
// system refuses, the file keeps its own.
void ApplyTimes(int fd, const TFileAttributes& attributes);
