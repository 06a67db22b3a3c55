// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The one place that publishes a finished file: every result, backup, numbered backup,
// restore and settings file goes through here. The new content is written to a
// temporary file in the target's folder (unnamed where the file system has such files,
// so a process that dies leaves nothing), given its attributes and times, flushed, and
// only then published:
// - replacing: renamed over the old name in one step;
// - never replacing: renameat2 with RENAME_NOREPLACE from a named temporary file, a hard
//   link where the file system has no such rename, and an exclusive create and copy
//   where it has neither (FAT and exFAT cards, as desktops mount them through FUSE).
//   An entry that has the name, or appears meanwhile, is never replaced.
// Every operation is relative to the folder's open descriptor, so a folder renamed or
// swapped for a link meanwhile cannot redirect a write. On any failure the old file is
// byte for byte what it was and no temporary file is left (but after a kill of the
// process in the moment of an exclusive create's copy, the partial file). Safe from
// several threads at once: nothing here changes process-wide state (no umask flip, no
// current folder).

#include <cstddef>
#include <string>

#include "FileAttributes.h"
#include "FileHandles.h"

// An open folder: where one file's work happens. Names are relative to it; paths in
// messages are its path followed by the name.
class TFolder {
public:
  TFolder() = default;
  // The folder that holds the entry at path ("." for a bare name). Invalid, with errno
  // set, when it cannot be opened.
  static TFolder Holding(const std::string& path);
  // The folder at path. Invalid, with errno set, when it cannot be opened.
  static TFolder Open(const std::string& path);
  // The folder at path relative to the folder open as at (AT_FDCWD: the current one).
  static TFolder OpenAt(int at, const std::string& path);

  bool Valid() const { return FFd.Valid(); }
  // Why it could not be opened (an errno value), 0 when it was.
  int Error() const { return FError; }
  int Fd() const { return FFd.Get(); }
  // The path of the entry name of this folder, as messages show it.
  std::string PathOf(const std::string& name) const { return FPrefix + name; }

private:
  TFileDescriptor FFd;
  int FError = 0;
  std::string FPrefix;  // "" or the folder's path with its slash
};

// How a finished file takes its name.
enum class TPublish {
  Replace,    // over whatever file has the name (its links followed unless ReplaceLink)
  ReplaceLink,  // over whatever entry has the name; a link there is replaced, never written through
  NoReplace,  // never over an entry of that name
};

struct TSafeWriteOptions {
  TPublish Mode = TPublish::Replace;
  // The new file's attributes and times; none: those of the file replaced (a new file
  // gets the usual permissions, 0666 less the umask or the folder's default ACL).
  const TFileAttributes* Attributes = nullptr;
  // Replace: with a valid identity, the file must still have it when the new content is
  // complete; otherwise EFileChangedError, and the newer file stays.
  const TFileIdentity* Expected = nullptr;
};

// Publishes data as the entry name of folder. A file without its owner's write bit is
// not replaced, not even by root; nor is a folder. A hard-linked file gets a copy of
// its own. Raises EFCreateError "Cannot create file "<path>". <reason>" (NoReplace and
// the name taken: "File exists"), or EFileChangedError.
void SafeWrite(const TFolder& folder, const std::string& name, const void* data, size_t size,
               const TSafeWriteOptions& options);

// NoReplace, with false instead of an error when the name is taken.
bool SafeWriteNew(const TFolder& folder, const std::string& name, const void* data, size_t size,
                  const TFileAttributes* attributes = nullptr);

// Replaces the file at path with data (its links followed: the link stays, its target
// is replaced) keeping the old file's permission bits, owner, group, extended
// attributes and ACL. With a valid expected identity (from ReadFileBytes), the file
// must still have it when the new content is complete. As SafeWrite.
void ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         const TFileIdentity* expected = nullptr);

// Writes data as a new file at path, never over an entry of that name: one that is
// there, or appears meanwhile (a link too, even a dangling one), raises EFCreateError
// "Cannot create file "<path>". File exists" and stays as it is.
void WriteNewFile(const std::string& path, const void* data, size_t size);

// Copies the entry source of sourceFolder to target of targetFolder as a new regular
// file, as `cp -a` copies: with the source's times, permission bits, owner and group
// (where the system allows) and extended attributes as they were when the reading
// started. Whatever entry has target's name (a file, or a symbolic link, even a
// dangling one) is replaced, never written through. A folder of that name is an error
// (EISDIR), and so is a file without its owner's write bit (EACCES). Raises EFOpenError
// for the source and EFCreateError for the target; on failure the target is as it was.
void CopyFileReplacing(const TFolder& sourceFolder, const std::string& source, const TFolder& targetFolder,
                       const std::string& target);
void CopyFileReplacing(const std::string& source, const std::string& target);

// Puts a copy of source (a regular file, never read through a symbolic link: ELOOP) in
// the place of target as ReplaceFileContents does, following target's links, but with
// source's attributes as CopyFileReplacing gives them: what undoing a run needs.
void CopyFileOver(const TFolder& folder, const std::string& source, const std::string& target);
void CopyFileOver(const std::string& source, const std::string& target);

// Gives the file existing the further name name in folder (a hard link; a complete
// copy with its attributes where the file system has none), never replacing an entry
// of that name: false when name is taken. Raises EFCreateError for name when neither
// can be made.
bool KeepUnderNewName(const TFolder& folder, const std::string& existing, const std::string& name);
// The path form: both names in name's folder, as a picture's backups are.
bool KeepUnderNewName(const std::string& existing, const std::string& name);

// Renames from to to in folder in one step (whatever to held is replaced) and makes it
// durable. Raises EFCreateError for to.
void RenameReplacing(const TFolder& folder, const std::string& from, const std::string& to);
void RenameReplacing(const std::string& from, const std::string& to);

// Hooks for tests of the write path; they are process-wide, so a test sets them only
// while nothing else writes, and sets them back.
namespace FileUtilsTesting {
// Called with the path once the new content is complete, just before the check that the
// file is still the one read and the rename: a test changes the file there, or kills
// the process. Null (the default) calls nothing.
using TBeforeReplaceHook = void (*)(const std::string& path);
void SetBeforeReplaceHook(TBeforeReplaceHook hook);
// False makes every write take the named temporary file, as on a file system without
// unnamed files. True (the default) tries the unnamed file first.
void SetUnnamedTemporaryFiles(bool allowed);
// How a new name is published where the file system allows it; a test sets a later
// step to see it work where the earlier ones would.
enum class TNoReplaceStep { RenameNoReplace, Link, ExclusiveCopy };
void SetFirstNoReplaceStep(TNoReplaceStep step);
}  // namespace FileUtilsTesting
