// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The walk of a folder given with --recursive: depth first, the names of each folder in
// byte order, each file handed on as soon as it is found so that work starts before the
// walk ends. Folders are opened relative to their parent's descriptor, so a folder
// renamed or swapped for a link meanwhile cannot send the walk elsewhere.
// Left alone: names starting with ".", our own backups (orig-*, numbered ones included)
// and the folder given as leave (the output folder). Mount points are crossed, as a
// photo library on several disks is still one library. A link to a file is handed on
// like the file; a link to a folder is followed only with followLinks, and a folder met
// a second time (a loop, or two links to it) is walked once.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

struct TWalkOptions {
  bool FollowLinks = false;
  // The folder to leave alone, as device and inode.
  std::optional<std::pair<dev_t, ino_t>> Leave;
  // Whether a file of this name is one to hand on.
  std::function<bool(const std::string& name)> Wanted;
};

struct TWalkEvents {
  // A wanted file: its path (root's text, then the names walked) and the folders from
  // root down to it ("" for one in root itself, else "a/b"). False stops the walk.
  std::function<bool(const std::string& path, const std::string& under)> File;
  // A folder not walked: failed when it could not be read (message says why), else
  // skipped with message as the reason.
  std::function<void(const std::string& path, const std::string& message, bool failed)> Folder;
};

// True when path names a folder (links followed).
bool IsFolder(const std::string& path);

// Walks the folder at root (a link to a folder as root is followed, as it was named).
// False when the walk was stopped by File.
bool WalkFolder(const std::string& root, const TWalkOptions& options, const TWalkEvents& events);

// Whether name is a backup that a run keeps: "orig-" and what follows.
bool IsBackupName(const std::string& name);
