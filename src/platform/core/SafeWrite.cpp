// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SafeWrite.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileUtils.h"

namespace {

std::atomic<FileUtilsTesting::TBeforeReplaceHook> GBeforeReplaceHook{nullptr};
std::atomic<bool> GUnnamedTemporaryFiles{true};
std::atomic<FileUtilsTesting::TNoReplaceStep> GFirstNoReplaceStep{FileUtilsTesting::TNoReplaceStep::RenameNoReplace};

// The devices where neither a no-replace rename nor a link can publish, learnt once, so
// that later files there go straight to the exclusive create instead of writing twice.
std::mutex GCopyOnlyLock;
std::set<dev_t> GCopyOnlyDevices;

bool CopyOnly(dev_t device) {
  std::lock_guard lock(GCopyOnlyLock);
  return GCopyOnlyDevices.count(device) > 0;
}
void LearnCopyOnly(dev_t device) {
  std::lock_guard lock(GCopyOnlyLock);
  GCopyOnlyDevices.insert(device);
}

// What the system answers when a file system lacks a way to name a file.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
bool NoLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS; }

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A name for a temporary file beside target: "." + its name (cut, so that a name near
// the system's limit still leaves room) + "." + six random letters and digits.
std::string TemporaryName(const std::string& target) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness the clock still varies; a clash is retried anyway.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^ static_cast<unsigned long long>(getpid());
    for (unsigned char& c : random) c = static_cast<unsigned char>((seed = seed * 6364136223846793005ULL + 1) >> 56);
  }
  std::string name = "." + target.substr(0, 200) + ".";
  for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
  return name;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Makes a rename or a new name in the folder durable; a failure here cannot undo it,
// so it is not reported.
void SyncFolder(int folderFd) {
  TFileDescriptor dir(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) (void)fsync(dir.Get());
}

// Writes data, the attributes and times, and flushes, in that order, so that what is
// flushed is the file as it is published. False with errno set.
bool FillFile(int fd, const void* data, size_t size, const TFileAttributes* attributes, bool withTimes) {
  if (!WriteAll(fd, static_cast<const unsigned char*>(data), size)) return false;
  if (attributes) {
    if (!ApplyAttributes(fd, *attributes)) return false;
    if (withTimes) ApplyTimes(fd, *attributes);
  }
  return fsync(fd) == 0 || errno == EINVAL;
}

// The new content of one file on its way in. Unnamed (O_TMPFILE) while it is written,
// so a process that dies leaves nothing; named under a temporary name only for the
// moment before it is published. Where the file system has no unnamed files, it is a
// named temporary file from the start, removed on every way out but a kill.
class TTempFile {
public:
  // mode: the permission bits to create with; the umask and a default ACL apply.
  // On failure Fd() is below 0 and errno tells why.
  TTempFile(int folderFd, const std::string& target, mode_t mode) : FFolder(folderFd), FTarget(target) {
    // An unnamed file is named through /proc; without it, the named file from the start.
    if (GUnnamedTemporaryFiles.load() && access("/proc/self/fd", X_OK) == 0) {
      FFd = TFileDescriptor(openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
      // Only "not here" falls back: a missing or read-only folder fails the same way named.
      if (FFd.Valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(target);
      FFd = TFileDescriptor(openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (FFd.Valid()) {
        FName = std::move(name);
        return;
      }
      if (errno != EEXIST) return;
    }
  }
  ~TTempFile() {
    if (!FName.empty()) unlinkat(FFolder, FName.c_str(), 0);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Fd() const { return FFd.Get(); }

  // Names the complete file, closes it and renames it over the target. False with errno
  // set when any step fails; the temporary file is then removed by the destructor.
  bool RenameOverTarget() {
    if (FName.empty() && !LinkUnderTemporaryName()) return false;
    if (FFd.Close() != 0) return false;
    if (renameat(FFolder, FName.c_str(), FFolder, FTarget.c_str()) != 0) return false;
    FName.clear();
    return true;
  }

  // Names the complete file target, never over an entry of that name; closes it. 0, or
  // the errno of the failure (EEXIST: the name is taken). Where the file system can do
  // neither a no-replace rename nor a link, ENOTSUP: the caller copies.
  int PublishNew() {
    if (FName.empty()) {
      // Only file systems with unnamed files get here, and every one of those links.
      if (linkat(AT_FDCWD, ProcPath(FFd.Get()).c_str(), FFolder, FTarget.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
      return FFd.Close() == 0 ? 0 : errno;
    }
    if (FFd.Close() != 0) return errno;
    if (GFirstNoReplaceStep.load() == FileUtilsTesting::TNoReplaceStep::RenameNoReplace) {
      if (renameat2(FFolder, FName.c_str(), FFolder, FTarget.c_str(), RENAME_NOREPLACE) == 0) {
        FName.clear();
        return 0;
      }
      if (!Unsupported(errno)) return errno;
    }
    if (GFirstNoReplaceStep.load() != FileUtilsTesting::TNoReplaceStep::ExclusiveCopy) {
      if (linkat(FFolder, FName.c_str(), FFolder, FTarget.c_str(), 0) == 0) return 0;  // the destructor unlinks the temporary name
      if (!NoLinks(errno)) return errno;
    }
    return ENOTSUP;
  }

private:
  bool LinkUnderTemporaryName() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(FTarget);
      if (linkat(AT_FDCWD, ProcPath(FFd.Get()).c_str(), FFolder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        FName = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int FFolder;
  std::string FTarget;
  std::string FName;  // the name while the file has one and is not yet published
  TFileDescriptor FFd;
};

// Creates target exclusively and copies data into it: the last way to publish without
// replacing, for file systems that can neither rename without replacing nor link. A
// failure removes what it made, and only that. 0 or the errno of the failure.
int ExclusiveCopy(int folderFd, const std::string& target, const void* data, size_t size,
                  const TFileAttributes* attributes) {
  TFileDescriptor fd(
      openat(folderFd, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, attributes ? 0600 : 0666));
  if (!fd.Valid()) return errno;
  if (FillFile(fd.Get(), data, size, attributes, true) && fd.Close() == 0) return 0;
  const int error = errno;
  struct stat made, there;
  if (fd.Valid() && fstat(fd.Get(), &made) == 0 && fstatat(folderFd, target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      made.st_dev == there.st_dev && made.st_ino == there.st_ino) {
    unlinkat(folderFd, target.c_str(), 0);
  } else if (!fd.Valid()) {
    // Closed already (the close failed): the name still holds what this call made.
    unlinkat(folderFd, target.c_str(), 0);
  }
  return error;
}

// An entry resolved through its links: the folder that holds the data and its name.
struct TResolved {
  TFolder Own;  // a folder opened on the way, when the links lead out of the first one
  int Folder = -1;
  std::string Name;
};

// Follows a chain of symbolic links to the entry that holds the data; a dangling link
// resolves to the entry it names, so writing creates the file the link points at.
TResolved ResolveLinks(const TFolder& folder, const std::string& name, const std::string& path) {
  TResolved resolved;
  resolved.Folder = folder.Fd();
  resolved.Name = name;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (fstatat(resolved.Folder, resolved.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      return resolved;
    }
    std::string target(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t length = readlinkat(resolved.Folder, resolved.Name.c_str(), target.data(), target.size());
    if (length < 0) return resolved;
    target.resize(static_cast<size_t>(length));
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
      resolved.Name = target;
      continue;
    }
    const std::string where = slash == 0 ? "/" : target.substr(0, slash);
    resolved.Name = target.substr(slash + 1);
    if (resolved.Name.empty()) resolved.Name = ".";
    resolved.Own = TFolder::OpenAt(resolved.Folder, where);
    if (!resolved.Own.Valid()) RaiseCreateError(path, resolved.Own.Error());
    resolved.Folder = resolved.Own.Fd();
  }
  RaiseCreateError(path, ELOOP);
}

// Refuses an entry that a rename must not replace: a folder, or a file that its owner
// made read-only (checked by its mode bits as well, since access() grants root all).
void CheckReplaceable(int folderFd, const std::string& name, const std::string& path, const struct stat& old) {
  if (S_ISDIR(old.st_mode)) RaiseCreateError(path, EISDIR);
  if (S_ISLNK(old.st_mode)) return;
  if ((old.st_mode & S_IWUSR) == 0) RaiseCreateError(path, EACCES);
  if (faccessat(folderFd, name.c_str(), W_OK, 0) != 0) RaiseCreateError(path, errno);
}

void WriteReplacing(const TFolder& folder, const std::string& name, const void* data, size_t size,
                    const TSafeWriteOptions& options) {
  const std::string path = folder.PathOf(name);
  TResolved resolved;
  if (options.Mode == TPublish::Replace) {
    resolved = ResolveLinks(folder, name, path);
  } else {
    resolved.Folder = folder.Fd();
    resolved.Name = name;
  }
  const int at = resolved.Folder;
  const std::string& target = resolved.Name;
  struct stat old;
  const bool exists = fstatat(at, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) CheckReplaceable(at, target, path, old);
  const bool copyFromOld = exists && S_ISREG(old.st_mode);

  // A new file is made with the usual bits from the start; any other starts private and
  // gets its bits once written.
  TTempFile temp(at, target, options.Attributes || copyFromOld ? 0600 : 0666);
  if (temp.Fd() < 0) RaiseCreateError(path, errno);

  TFileAttributes kept;
  const TFileAttributes* attributes = options.Attributes;
  if (!attributes && copyFromOld) {
    // The new content takes the old file's place with everything it had besides.
    kept = AttributesOf(old);
    kept.Extended = ReadExtendedAttributes(-1, at, target);
    attributes = &kept;
  }
  if (!FillFile(temp.Fd(), data, size, attributes, options.Attributes != nullptr)) RaiseCreateError(path, errno);

  if (const auto hook = GBeforeReplaceHook.load()) hook(path);
  if (options.Expected && options.Expected->Valid) {
    struct stat now;
    if (fstatat(at, target.c_str(), &now, options.Mode == TPublish::Replace ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(now) != *options.Expected) {
      RaiseFileChanged(path);
    }
  }
  if (!temp.RenameOverTarget()) RaiseCreateError(path, errno);
  SyncFolder(at);
}

}  // namespace

TFolder TFolder::Holding(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return Open(".");
  TFolder folder = Open(slash == 0 ? "/" : path.substr(0, slash));
  folder.FPrefix = path.substr(0, slash + 1);
  return folder;
}

TFolder TFolder::Open(const std::string& path) { return OpenAt(AT_FDCWD, path); }

TFolder TFolder::OpenAt(int at, const std::string& path) {
  TFolder folder;
  folder.FFd = TFileDescriptor(openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.FFd.Valid()) folder.FError = errno;
  if (path != ".") folder.FPrefix = path.ends_with('/') ? path : path + "/";
  return folder;
}

bool SafeWriteNew(const TFolder& folder, const std::string& name, const void* data, size_t size,
                  const TFileAttributes* attributes) {
  const std::string path = folder.PathOf(name);
  struct stat where;
  if (fstat(folder.Fd(), &where) != 0) RaiseCreateError(path, errno);
  int result = ENOTSUP;
  if (!CopyOnly(where.st_dev)) {
    TTempFile temp(folder.Fd(), name, attributes ? 0600 : 0666);
    if (temp.Fd() < 0) RaiseCreateError(path, errno);
    if (!FillFile(temp.Fd(), data, size, attributes, true)) RaiseCreateError(path, errno);
    result = temp.PublishNew();
    if (result == ENOTSUP) LearnCopyOnly(where.st_dev);
  }
  if (result == ENOTSUP) result = ExclusiveCopy(folder.Fd(), name, data, size, attributes);
  if (result == EEXIST) return false;
  if (result != 0) RaiseCreateError(path, result);
  SyncFolder(folder.Fd());
  return true;
}

void SafeWrite(const TFolder& folder, const std::string& name, const void* data, size_t size,
               const TSafeWriteOptions& options) {
  if (!folder.Valid()) RaiseCreateError(folder.PathOf(name), folder.Error());
  if (options.Mode == TPublish::NoReplace) {
    if (!SafeWriteNew(folder, name, data, size, options.Attributes)) RaiseCreateError(folder.PathOf(name), EEXIST);
    return;
  }
  WriteReplacing(folder, name, data, size, options);
}

namespace {

// The folder holding path, opened for a write: one that cannot be opened fails the
// write as the file's creation would.
TFolder WriteFolderOf(const std::string& path) {
  TFolder folder = TFolder::Holding(path);
  if (!folder.Valid()) RaiseCreateError(path, folder.Error());
  return folder;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

void ReplaceFileContents(const std::string& path, const void* data, size_t size, const TFileIdentity* expected) {
  TSafeWriteOptions options;
  options.Expected = expected;
  SafeWrite(WriteFolderOf(path), NameOf(path), data, size, options);
}

void WriteNewFile(const std::string& path, const void* data, size_t size) {
  TSafeWriteOptions options;
  options.Mode = TPublish::NoReplace;
  SafeWrite(WriteFolderOf(path), NameOf(path), data, size, options);
}

void CopyFileReplacing(const TFolder& sourceFolder, const std::string& source, const TFolder& targetFolder,
                       const std::string& target) {
  const TFileRead read = ReadFileAt(sourceFolder.Fd(), source, sourceFolder.PathOf(source), true);
  TSafeWriteOptions options;
  options.Mode = TPublish::ReplaceLink;
  options.Attributes = &read.Attributes;
  SafeWrite(targetFolder, target, read.Bytes.data(), read.Bytes.size(), options);
}

void CopyFileReplacing(const std::string& source, const std::string& target) {
  TFolder from = TFolder::Holding(source);
  if (!from.Valid()) RaiseOpenError(source, from.Error());
  CopyFileReplacing(from, NameOf(source), WriteFolderOf(target), NameOf(target));
}

void CopyFileOver(const TFolder& folder, const std::string& source, const std::string& target) {
  const TFileRead read = ReadFileAt(folder.Fd(), source, folder.PathOf(source), true, true);
  TSafeWriteOptions options;
  options.Attributes = &read.Attributes;
  SafeWrite(folder, target, read.Bytes.data(), read.Bytes.size(), options);
}

void CopyFileOver(const std::string& source, const std::string& target) {
  TFolder from = TFolder::Holding(source);
  if (!from.Valid()) RaiseOpenError(source, from.Error());
  const TFileRead read = ReadFileAt(from.Fd(), NameOf(source), source, true, true);
  TSafeWriteOptions options;
  options.Attributes = &read.Attributes;
  SafeWrite(WriteFolderOf(target), NameOf(target), read.Bytes.data(), read.Bytes.size(), options);
}

bool KeepUnderNewName(const TFolder& folder, const std::string& existing, const std::string& name) {
  // A second name for the same file: made at once or not at all, and never over another.
  if (linkat(folder.Fd(), existing.c_str(), folder.Fd(), name.c_str(), 0) == 0) {
    SyncFolder(folder.Fd());
    return true;
  }
  if (errno == EEXIST) return false;
  const int linkError = errno;
  struct stat st;
  if (fstatat(folder.Fd(), existing.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    RaiseOpenError(folder.PathOf(existing), errno);
  }
  // A file system without hard links (FAT, some network shares) gets a copy, published
  // only where the name is still free.
  if (!S_ISREG(st.st_mode) || !NoLinks(linkError)) RaiseCreateError(folder.PathOf(name), linkError);
  const TFileRead read = ReadFileAt(folder.Fd(), existing, folder.PathOf(existing), true, true);
  return SafeWriteNew(folder, name, read.Bytes.data(), read.Bytes.size(), &read.Attributes);
}

bool KeepUnderNewName(const std::string& existing, const std::string& name) {
  // Both names are in one folder wherever backups are kept.
  return KeepUnderNewName(WriteFolderOf(name), existing.substr(existing.rfind('/') + 1), NameOf(name));
}

void RenameReplacing(const TFolder& folder, const std::string& from, const std::string& to) {
  if (renameat(folder.Fd(), from.c_str(), folder.Fd(), to.c_str()) != 0) RaiseCreateError(folder.PathOf(to), errno);
  SyncFolder(folder.Fd());
}

void RenameReplacing(const std::string& from, const std::string& to) {
  TFolder folder = WriteFolderOf(to);
  if (renameat(AT_FDCWD, from.c_str(), folder.Fd(), NameOf(to).c_str()) != 0) RaiseCreateError(to, errno);
  SyncFolder(folder.Fd());
}

namespace FileUtilsTesting {
void SetBeforeReplaceHook(TBeforeReplaceHook hook) { GBeforeReplaceHook.store(hook); }
void SetUnnamedTemporaryFiles(bool allowed) { GUnnamedTemporaryFiles.store(allowed); }
void SetFirstNoReplaceStep(TNoReplaceStep step) {
  GFirstNoReplaceStep.store(step);
  std::lock_guard lock(GCopyOnlyLock);
  GCopyOnlyDevices.clear();
}
}  // namespace FileUtilsTesting
