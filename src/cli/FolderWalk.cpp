// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "SysUtils.h"
#include "Translations.h"

namespace {

using TFolderId = std::pair<dev_t, ino_t>;

// A folder being walked: its descriptor, kept open while its subfolders are walked
// (they open relative to it), and its names not yet handled.
struct TFrame {
  int Fd = -1;
  TFolderId Id;
  std::string Path;   // with a "/" at the end
  std::string Under;  // "" or "a/b"
  std::vector<std::string> Names;
  size_t Next = 0;
};

std::string CannotOpenText(const std::string& path, int error) {
  return Format(_("Cannot open folder \"%s\". %s"), path.c_str(), SysErrorMessage(error).c_str());
}

// The names of the folder open at fd, in byte order, less those the walk leaves alone.
// Takes fd's place in the folder only through a copy: fd stays usable.
bool ReadNames(int fd, std::vector<std::string>& names, int& error) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    error = errno;
    return false;
  }
  DIR* folder = fdopendir(copy);
  if (!folder) {
    error = errno;
    close(copy);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (!entry) break;
    if (entry->d_name[0] == '.') continue;
    names.emplace_back(entry->d_name);
  }
  error = errno;
  closedir(folder);
  if (error != 0) return false;
  // std::string compares as unsigned bytes: the order of "LC_ALL=C ls".
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsBackupName(const std::string& name) { return name.rfind("orig-", 0) == 0; }

bool WalkFolder(const std::string& root, const TWalkOptions& options, const TWalkEvents& events) {
  std::map<TFolderId, std::string> walked;
  std::vector<TFrame> stack;
  auto closeAll = [&] {
    for (TFrame& frame : stack) close(frame.Fd);
    stack.clear();
  };
  // Opens the folder name of the frame on top (or root), and pushes it when readable.
  auto enter = [&](int parentFd, const std::string& name, const std::string& path, const std::string& under,
                   bool followLink) {
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      events.Folder(path, CannotOpenText(path, errno), true);
      return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      events.Folder(path, CannotOpenText(path, errno), true);
      close(fd);
      return;
    }
    const TFolderId id{st.st_dev, st.st_ino};
    if (options.Leave && *options.Leave == id) {
      close(fd);
      return;
    }
    const auto [it, added] = walked.try_emplace(id, path);
    if (!added) {
      const bool loop = std::any_of(stack.begin(), stack.end(), [&](const TFrame& frame) { return frame.Id == id; });
      events.Folder(path,
                    Format(loop ? _("a link back to the folder \"%s\" above it; not walked again")
                                : _("the same folder as \"%s\", walked already"),
                           it->second.c_str()),
                    false);
      close(fd);
      return;
    }
    TFrame frame;
    frame.Fd = fd;
    frame.Id = id;
    frame.Path = path.empty() || path.back() == '/' ? path : path + "/";
    frame.Under = under;
    int error = 0;
    if (!ReadNames(fd, frame.Names, error)) {
      events.Folder(path, CannotOpenText(path, error), true);
      close(fd);
      return;
    }
    stack.push_back(std::move(frame));
  };

  enter(AT_FDCWD, root, root, "", true);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.Names.size()) {
      close(top.Fd);
      stack.pop_back();
      continue;
    }
    const std::string name = top.Names[top.Next++];
    const std::string path = top.Path + name;
    struct stat st;
    if (fstatat(top.Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    bool isLink = S_ISLNK(st.st_mode);
    if (isLink) {
      struct stat target;
      // A dangling link keeps its own type: a file entry, refused later as it is today.
      if (fstatat(top.Fd, name.c_str(), &target, 0) == 0) st = target;
    }
    if (S_ISDIR(st.st_mode)) {
      if (isLink && !options.FollowLinks) {
        events.Folder(path, _("a link to a folder, followed only with --follow-links"), false);
        continue;
      }
      const std::string under = top.Under.empty() ? name : top.Under + "/" + name;
      enter(top.Fd, name, path, under, isLink);
      continue;
    }
    if (IsBackupName(name) || (options.Wanted && !options.Wanted(name))) continue;
    if (!events.File(path, top.Under)) {
      closeAll();
      return false;
    }
  }
  return true;
}
