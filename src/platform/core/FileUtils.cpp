// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileUtils.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Translations.h"

namespace {

// Reads up to size bytes, fewer only at the end of the file; -1 with errno on failure.
ssize_t ReadFull(int fd, unsigned char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    // One read may give fewer bytes than asked for before the end of the file, so the rest is
    // asked for until the buffer is full or read gives 0.
    const ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool SameOpenContents(int first, int second) {
  constexpr size_t Block = 65536;
  std::vector<unsigned char> a(Block), b(Block);
  for (;;) {
    // Full blocks are needed from both sides: with plain reads, one short answer would make equal
    // files look different. Different lengths here therefore mean that one file ended earlier.
    const ssize_t gotA = ReadFull(first, a.data(), Block);
    const ssize_t gotB = ReadFull(second, b.data(), Block);
    if (gotA < 0 || gotB < 0 || gotA != gotB) return false;
    // Both files ended together and no earlier block differed.
    if (gotA == 0) return true;
    if (std::memcmp(a.data(), b.data(), static_cast<size_t>(gotA)) != 0) return false;
  }
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TFileIdentity CurrentFileIdentity(const std::string& path) {
  struct stat st;
  // A default identity has Valid false, which stands for a failed stat.
  return stat(path.c_str(), &st) == 0 ? IdentityOf(st) : TFileIdentity();
}

TFileRead ReadFileAt(int folderFd, const std::string& name, const std::string& path, bool withExtended,
                     bool noFollow) {
  TFileDescriptor fd(openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0)));
  if (fd.Get() < 0) RaiseOpenError(path, errno);
  struct stat st;
  // The status comes from the open descriptor, not from the path, so identity and attributes
  // belong to the very file whose bytes are read, even if the name is given to another file
  // meanwhile.
  if (fstat(fd.Get(), &st) != 0) RaiseOpenError(path, errno);
  // A folder can be opened for reading, so it is refused here with its own reason.
  if (S_ISDIR(st.st_mode)) RaiseOpenError(path, EISDIR);
  TFileRead read;
  read.Identity = IdentityOf(st);
  read.Attributes = AttributesOf(st);
  if (withExtended) read.Attributes.Extended = ReadExtendedAttributes(fd.Get());
  try {
    // The size only saves reallocations. The loop reads until read gives 0, so a file that grows
    // or reports a size of 0 still comes whole.
    if (S_ISREG(st.st_mode) && st.st_size > 0) read.Bytes.reserve(static_cast<size_t>(st.st_size));
    unsigned char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        RaiseOpenError(path, errno);
      }
      if (got == 0) break;
      read.Bytes.insert(read.Bytes.end(), buffer, buffer + got);
    }
  } catch (const std::bad_alloc&) {
    throw EStreamError(_(SStreamOutOfMemory));
  }
  return read;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path, TFileIdentity* identity) {
  TFileRead read = ReadFileAt(AT_FDCWD, path, path);
  if (identity) *identity = read.Identity;
  // A member of a local is not moved on return by itself; without std::move the whole content
  // would be copied.
  return std::move(read.Bytes);
}

void CreateFolders(const std::string& path) {
  auto raise = [&](int error) {
    throw EFCreateError(Format(_("Cannot create folder \"%s\". %s"), path.c_str(), SysErrorMessage(error).c_str()));
  };
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) raise(ENOTDIR);
    return;
  }
  // Each missing folder from the top down; one made meanwhile by another is fine.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // For "/a/b/c" the parts are "/a", "/a/b" and, with end at npos, the whole path. A part ending
    // in "/" comes from a doubled or trailing slash and names a folder already handled.
    const std::string part = path.substr(0, end);
    if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) raise(errno);
    if (end == std::string::npos) break;
  }
  // EEXIST was accepted above even where the existing entry is no folder, so the finished path is
  // checked once more.
  if (stat(path.c_str(), &st) != 0) raise(errno);
  if (!S_ISDIR(st.st_mode)) raise(ENOTDIR);
}

bool SameFileContentsAt(int folderFd, const std::string& first, const std::string& second) {
  TFileDescriptor a(openat(folderFd, first.c_str(), O_RDONLY | O_CLOEXEC));
  TFileDescriptor b(openat(folderFd, second.c_str(), O_RDONLY | O_CLOEXEC));
  if (!a.Valid() || !b.Valid()) return false;
  struct stat sa, sb;
  if (fstat(a.Get(), &sa) != 0 || fstat(b.Get(), &sb) != 0) return false;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return false;
  // The same device and inode mean one file under two names, which needs no reading.
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  if (sa.st_size != sb.st_size) return false;
  return SameOpenContents(a.Get(), b.Get());
}

bool SameFileContents(const std::string& first, const std::string& second) {
  return SameFileContentsAt(AT_FDCWD, first, second);
}

std::vector<std::string> FolderNamesAt(int folderFd) {
  std::vector<std::string> names;
  // fdopendir takes the descriptor over; a descriptor of its own keeps folderFd open.
  const int own = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return names;
  DIR* dir = fdopendir(own);
  if (!dir) {
    // fdopendir takes the descriptor over only when it succeeds, so on failure it is still ours to
    // close; otherwise closedir closes it.
    close(own);
    return names;
  }
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  // The temporary descriptor lives until the end of the return expression, so it is open during
  // the whole call. If the folder cannot be opened, Get gives -1 and the list comes back empty.
  return FolderNamesAt(folder.empty() ? AT_FDCWD : TFileDescriptor(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)).Get());
}
