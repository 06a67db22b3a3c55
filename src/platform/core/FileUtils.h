// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// File helpers. Every rewrite goes through ReplaceFileContents (or CopyFileReplacing) so
// that a failure at any point, the process being killed included, leaves the old file
// byte for byte as it was and no partial file behind. Safe to call from several threads
// at once: nothing here changes process-wide state (no umask flip, no current folder).

#include <cstddef>
#include <string>
#include <vector>

#include "SysUtils.h"

// Raises EFOpenError "Cannot open file "<path>". <reason>" for an errno value: how every
// file that cannot be read is reported.
[[noreturn]] void RaiseOpenError(const std::string& path, int error);

// True for an existing regular file (symbolic links followed); false for a folder,
// a missing path or anything else.
bool FileExists(const std::string& path);

// The folder that holds the running program, symbolic links resolved ("/" for the
// root); empty when the system does not tell.
std::string ProgramFolder();

// What the entry that FindNearestAbove looks for must be.
enum class TEntryKind { Any, Folder };

// <folder>/<relative> for the nearest folder that holds relative as kind (symbolic
// links followed), start itself first and then each folder above it up to the root;
// empty when none does, or when start is not absolute. How the programs find what they
// ship beside them (<prefix> above <prefix>/bin, the build folder in a build tree)
// without a path of the build compiled in.
std::string FindNearestAbove(const std::string& start, const std::string& relative,
                             TEntryKind kind = TEntryKind::Any);

// Owns one file descriptor (below 0: none) and closes it on every way out.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd = -1) : FFd(fd) {}
  ~TFileDescriptor();
  TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  // Closes the one held and takes other's.
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;

  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Closes now, for the error that close reports (a delayed write failure): 0 or -1
  // with errno set, as close gives.
  int Close();

private:
  int FFd;
};

// What tells whether a file is still the one that was read: a save by another program
// gives a new inode (a replacement) or a new size or modification time (a write in
// place). Valid is false when nothing was taken.
struct TFileIdentity {
  bool Valid = false;
  unsigned long long Device = 0, Inode = 0;
  long long Size = 0;
  long long ModifySeconds = 0, ModifyNanoseconds = 0;

  bool operator==(const TFileIdentity&) const = default;
};

// Raised by ReplaceFileContents when the file is no longer the one that was read:
// "File "<path>" was changed by another program while it was being processed". The
// newer file is kept as it is.
class EFileChangedError : public EFCreateError {
public:
  using EFCreateError::EFCreateError;
};

// The identity the file at path has now (symbolic links followed), as ReadFileBytes
// would give it; not Valid when there is no such file.
TFileIdentity CurrentFileIdentity(const std::string& path);

// Reads the whole file (symbolic links followed). Raises EFOpenError "Cannot open file
// "<path>". <reason>". With identity, also gives the file's identity as it was when the
// reading started, so that a change made during the reading is noticed as well.
std::vector<unsigned char> ReadFileBytes(const std::string& path, TFileIdentity* identity = nullptr);

// Replaces the file at path with data: written to an unnamed temporary file in the same
// folder (a named ".<name>.XXXXXX" one where the file system has no unnamed files),
// flushed, given the old file's permission bits (and owner, group and extended
// attributes with the POSIX ACL, where allowed), named only once complete and renamed over the old file. A symbolic link is followed,
// so the link stays and its target is replaced; a hard-linked file gets a copy of its
// own. A new file gets the usual permissions (0666 less the umask, or the folder's
// default ACL).
// A file without its owner's write bit is not replaced, not even by root; nor is a
// folder.
// With a valid expected identity (from ReadFileBytes), the file must still have it when
// the new content is complete; otherwise EFileChangedError is raised and the newer file
// stays.
// Raises EFCreateError "Cannot create file "<path>". <reason>"; on any failure the old
// file is untouched and the temporary file is gone.
void ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         const TFileIdentity* expected = nullptr);

// Writes data as a new file at path, the way ReplaceFileContents writes (temporary file,
// flushed, the usual permissions), but never over an entry of that name: one that is
// there, or appears meanwhile (a link too, even a dangling one), raises EFCreateError
// "Cannot create file "<path>". File exists" and stays as it is.
void WriteNewFile(const std::string& path, const void* data, size_t size);

// Makes the folder at path and the folders above it that are missing, as "mkdir -p"
// does; one that exists is fine. Raises EFCreateError "Cannot create folder "<path>".
// <reason>" when a part is no folder or cannot be made.
void CreateFolders(const std::string& path);

// Copies source to target as a new regular file, as `cp -a` copies: with the source's
// modification time, permission bits, owner and group (where the system allows) and
// extended attributes (user ones, the POSIX ACL, a security label) as they were when the
// reading started; an attribute that cannot be set does not stop the copy. Whatever entry has target's name (a file, or a symbolic link, even
// a dangling one) is replaced, never written through: a link planted there cannot make
// the copy overwrite the file it points at. A folder of that name is an error (EISDIR),
// and so is a file without its owner's write bit (EACCES).
// Raises EFOpenError for the source and EFCreateError for the target; on failure the
// target is as it was.
void CopyFileReplacing(const std::string& source, const std::string& target);

// Puts a copy of source (a regular file, never read through a symbolic link: ELOOP) in
// the place of target the way ReplaceFileContents does, following target's links, but
// with source's attributes as CopyFileReplacing gives them: what undoing a run needs.
// Raises EFOpenError for the source and EFCreateError for the target.
void CopyFileOver(const std::string& source, const std::string& target);

// True when both paths are regular files (links followed) with the same bytes.
bool SameFileContents(const std::string& first, const std::string& second);

// Gives the file at existing the further name name (a hard link; a complete copy with
// its attributes where the file system has none), never replacing an entry of that
// name: false when name is taken. Raises EFCreateError for name when neither can be
// made.
bool KeepUnderNewName(const std::string& existing, const std::string& name);

// Renames from to to in one step (whatever to held is replaced) and makes it durable.
// Raises EFCreateError for to.
void RenameReplacing(const std::string& from, const std::string& to);

// The names in folder ("" is the current one), "." and ".." included; none when it
// cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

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
}  // namespace FileUtilsTesting
