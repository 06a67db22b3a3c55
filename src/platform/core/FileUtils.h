// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// File helpers that read: whole files, with the identity that tells a later change,
// folders and their names, and comparisons. Every write goes through SafeWrite.h.
// Safe to call from several threads at once.

#include <cstddef>
#include <string>
#include <vector>

#include "FileAttributes.h"
#include "FileHandles.h"

// True for an existing regular file (symbolic links followed); false for a folder,
// a missing path or anything else.
bool FileExists(const std::string& path);

// The identity the file at path has now (symbolic links followed), as ReadFileBytes
// would give it; not Valid when there is no such file.
TFileIdentity CurrentFileIdentity(const std::string& path);

// Reads the whole file (symbolic links followed). Raises EFOpenError "Cannot open file
// "<path>". <reason>". With identity, also gives the file's identity as it was when the
// reading started, so that a change made during the reading is noticed as well.
std::vector<unsigned char> ReadFileBytes(const std::string& path, TFileIdentity* identity = nullptr);

// What ReadFileAt gives besides the bytes.
struct TFileRead {
  std::vector<unsigned char> Bytes;
  TFileIdentity Identity;      // as the reading started
  TFileAttributes Attributes;  // extended ones only when asked for
};

// Reads the entry name of the folder open as folderFd (AT_FDCWD: the current folder)
// whole; path names it in errors. With noFollow a symbolic link is refused (ELOOP)
// instead of followed. Raises EFOpenError.
TFileRead ReadFileAt(int folderFd, const std::string& name, const std::string& path, bool withExtended = false,
                     bool noFollow = false);

// Makes the folder at path and the folders above it that are missing, as "mkdir -p"
// does; one that exists is fine. Raises EFCreateError "Cannot create folder "<path>".
// <reason>" when a part is no folder or cannot be made.
void CreateFolders(const std::string& path);

// True when both entries are regular files (links followed) with the same bytes;
// compared a block at a time, so that no file is held whole.
bool SameFileContents(const std::string& first, const std::string& second);
bool SameFileContentsAt(int folderFd, const std::string& first, const std::string& second);

// The names in folder ("" is the current one), "." and ".." included; none when it
// cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
std::vector<std::string> FolderNamesAt(int folderFd);
