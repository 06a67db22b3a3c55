// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileUtils.h"
#include "Translations.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::atomic<FileUtilsTesting::TBeforeReplaceHook> GBeforeReplaceHook{nullptr};
std::atomic<bool> GUnnamedTemporaryFiles{true};

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw EFCreateError(Format(_("Cannot create file \"%s\". %s"), path.c_str(), SysErrorMessage(error).c_str()));
}

using TExtendedAttributes = std::vector<std::pair<std::string, std::string>>;

// What a copy carries over from its source besides the content, as `cp -a` does.
struct TFileAttributes {
  unsigned Permissions = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
  timespec Access{}, Modify{};
  // Every extended attribute the file has: user ones (a file manager's tags), the POSIX
  // ACL (system.posix_acl_access) and a security label where there is one.
  TExtendedAttributes Extended;
};

// A file's status, read once, in the two forms the writes use.
struct TFileStatus {
  TFileIdentity Identity;
  TFileAttributes Attributes;
};

TFileStatus StatusOf(const struct stat& st) {
  TFileStatus status;
  status.Identity.Valid = true;
  status.Identity.Device = st.st_dev;
  status.Identity.Inode = st.st_ino;
  status.Identity.Size = st.st_size;
  status.Identity.ModifySeconds = st.st_mtim.tv_sec;
  status.Identity.ModifyNanoseconds = st.st_mtim.tv_nsec;
  status.Attributes.Permissions = st.st_mode & 07777;
  status.Attributes.Owner = st.st_uid;
  status.Attributes.Group = st.st_gid;
  status.Attributes.Access = st.st_atim;
  status.Attributes.Modify = st.st_mtim;
  return status;
}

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

// The extended attributes of an open file, or of the file at path (not followed) when
// fd is below 0. Those that cannot be read are passed over: they never stop a copy.
TExtendedAttributes ReadExtendedAttributes(int fd, const std::string& path) {
  TExtendedAttributes attributes;
  const auto names = GrowingRead([&](char* buffer, size_t size) {
    return fd >= 0 ? flistxattr(fd, buffer, size) : llistxattr(path.c_str(), buffer, size);
  });
  if (!names) return attributes;
  for (size_t at = 0; at < names->size();) {
    const std::string name = names->c_str() + at;
    at += name.size() + 1;
    if (name.empty()) continue;
    const auto value = GrowingRead([&](char* buffer, size_t size) {
      return fd >= 0 ? fgetxattr(fd, name.c_str(), buffer, size) : lgetxattr(path.c_str(), name.c_str(), buffer, size);
    });
    if (value) attributes.emplace_back(name, *value);
  }
  return attributes;
}

// Gives the open new file owner, group, permission bits and extended attributes, in the
// order `cp -a` sets them (the owner first, since a change of owner clears set-id bits).
// Only the permission bits must be set; the rest where the system allows.
bool ApplyAttributes(int fd, const TFileAttributes& attributes) {
  if (fchown(fd, attributes.Owner, attributes.Group) != 0) {
    (void)!fchown(fd, static_cast<uid_t>(-1), attributes.Group);
  }
  if (fchmod(fd, attributes.Permissions & 07777) != 0) return false;
  for (const auto& [name, value] : attributes.Extended) {
    (void)fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
  }
  return true;
}

// Follows a chain of symbolic links to the path that holds the data; a dangling link
// resolves to the path it names, so writing creates the file the link points at.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return current;
    target.resize(static_cast<size_t>(length));
    current = (!target.empty() && target[0] == '/') ? target : ExtractFilePath(current) + target;
  }
  RaiseCreateError(path, ELOOP);
}

// A name for a temporary file next to target: "." + its name (cut, so that a name near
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
  std::string name = ExtractFilePath(target) + "." + ExtractFileName(target).substr(0, 200) + ".";
  for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
  return name;
}

// The new content of one file on its way in. Unnamed (O_TMPFILE) while it is written,
// so a process that dies leaves nothing; named under a temporary name only for the
// moment before the rename. Where the file system has no unnamed files, it is a named
// temporary file from the start, removed on every way out but a kill.
class TTempFile {
public:
  // mode: the permission bits to create with; the umask and a default ACL apply.
  // On failure Fd() is below 0 and errno tells why.
  TTempFile(const std::string& target, mode_t mode) : FTarget(target) {
    const std::string folder = ExtractFilePath(target);
    // An unnamed file is named through /proc; without it, the named file from the start.
    if (GUnnamedTemporaryFiles.load() && access("/proc/self/fd", X_OK) == 0) {
      FFd = TFileDescriptor(open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
      // Only "not here" falls back: a missing or read-only folder fails the same way named.
      if (FFd.Valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(target);
      FFd = TFileDescriptor(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (FFd.Valid()) {
        FPath = std::move(name);
        return;
      }
      if (errno != EEXIST) return;
    }
  }
  ~TTempFile() {
    if (!FPath.empty()) unlink(FPath.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Fd() const { return FFd.Get(); }

  // Names the complete file, closes it and renames it over the target. False with errno
  // set when any step fails; the temporary file is then removed by the destructor.
  bool RenameOverTarget() {
    if (FPath.empty() && !LinkUnderTemporaryName()) return false;
    if (FFd.Close() != 0) return false;
    if (rename(FPath.c_str(), FTarget.c_str()) != 0) return false;
    FPath.clear();
    return true;
  }

  // Names the complete file target, which must not exist yet; closes it. False with
  // errno set (EEXIST when an entry has that name) when any step fails.
  bool LinkAsNewTarget() {
    if (FPath.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, FTarget.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
      return FFd.Close() == 0;
    }
    if (FFd.Close() != 0) return false;
    if (link(FPath.c_str(), FTarget.c_str()) != 0) return false;
    return true;  // the destructor removes the temporary name
  }

private:
  bool LinkUnderTemporaryName() {
    const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(FTarget);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        FPath = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  std::string FTarget;
  std::string FPath;  // the name while the file has one and is not yet renamed
  TFileDescriptor FFd;
};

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

// Makes a rename or a new name in path's folder durable; a failure here cannot undo
// it, so it is not reported.
void SyncFolderOf(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  TFileDescriptor dir(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) (void)fsync(dir.Get());
}

// Pictures are written through their links; a backup replaces whatever entry has its name.
enum class TLinkPolicy { Follow, Replace };

// Refuses an entry that a rename must not replace: a folder, or a file that its owner
// made read-only (checked by its mode bits as well, since access() grants root all).
void CheckReplaceable(const std::string& path, const std::string& target, const struct stat& old) {
  if (S_ISDIR(old.st_mode)) RaiseCreateError(path, EISDIR);
  if (S_ISLNK(old.st_mode)) return;
  if ((old.st_mode & S_IWUSR) == 0) RaiseCreateError(path, EACCES);
  if (access(target.c_str(), W_OK) != 0) RaiseCreateError(path, errno);
}

void CheckUnchanged(const std::string& path, const std::string& target, const TFileIdentity& expected,
                    TLinkPolicy policy) {
  struct stat now;
  const int result = policy == TLinkPolicy::Follow ? stat(target.c_str(), &now) : lstat(target.c_str(), &now);
  if (result != 0 || StatusOf(now).Identity != expected) {
    throw EFileChangedError(
        Format(_("File \"%s\" was changed by another program while it was being processed"), path.c_str()));
  }
}

void WriteReplacing(const std::string& path, TLinkPolicy policy, const void* data, size_t size,
                    const TFileAttributes* attributes, const TFileIdentity* expected) {
  const std::string target = policy == TLinkPolicy::Follow ? ResolveLinks(path) : path;
  struct stat old;
  const bool exists = lstat(target.c_str(), &old) == 0;
  if (exists) CheckReplaceable(path, target, old);
  const bool copyFromOld = exists && S_ISREG(old.st_mode);
  const bool ownAttributes = attributes != nullptr;

  // A new file is made with the usual bits from the start; any other starts private and
  // gets its bits once written.
  TTempFile temp(target, ownAttributes || copyFromOld ? 0600 : 0666);
  if (temp.Fd() < 0) RaiseCreateError(path, errno);

  if (!WriteAll(temp.Fd(), static_cast<const unsigned char*>(data), size)) RaiseCreateError(path, errno);
  if (fsync(temp.Fd()) != 0 && errno != EINVAL) RaiseCreateError(path, errno);

  if (ownAttributes) {
    if (!ApplyAttributes(temp.Fd(), *attributes)) RaiseCreateError(path, errno);
    const timespec stamps[2] = {attributes->Access, attributes->Modify};
    (void)futimens(temp.Fd(), stamps);
  } else if (copyFromOld) {
    // The new content takes the old file's place with everything it had besides.
    TFileAttributes kept = StatusOf(old).Attributes;
    kept.Extended = ReadExtendedAttributes(-1, target);
    if (!ApplyAttributes(temp.Fd(), kept)) RaiseCreateError(path, errno);
  }

  if (const auto hook = GBeforeReplaceHook.load()) hook(path);
  if (expected && expected->Valid) CheckUnchanged(path, target, *expected, policy);
  if (!temp.RenameOverTarget()) RaiseCreateError(path, errno);

  SyncFolderOf(target);
}

// Reads the whole file (symbolic links followed); status is the file's as it was when
// the reading started, taken from the same open file. Raises EFOpenError.
// With attributes, its extended attributes too. With noFollow, a symbolic link at path is
// refused (ELOOP) instead of followed.
std::vector<unsigned char> ReadWithStatus(const std::string& path, TFileStatus& status, bool withExtended = false,
                                          bool noFollow = false) {
  TFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0)));
  if (fd.Get() < 0) RaiseOpenError(path, errno);
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) RaiseOpenError(path, errno);
  if (S_ISDIR(st.st_mode)) RaiseOpenError(path, EISDIR);
  status = StatusOf(st);
  if (withExtended) status.Attributes.Extended = ReadExtendedAttributes(fd.Get(), path);
  std::vector<unsigned char> bytes;
  try {
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    unsigned char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        RaiseOpenError(path, errno);
      }
      if (got == 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
  } catch (const std::bad_alloc&) {
    throw EStreamError(_(SStreamOutOfMemory));
  }
  return bytes;
}

}  // namespace

void RaiseOpenError(const std::string& path, int error) {
  throw EFOpenError(Format(_("Cannot open file \"%s\". %s"), path.c_str(), SysErrorMessage(error).c_str()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  const std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FindNearestAbove(const std::string& start, const std::string& relative, TEntryKind kind) {
  if (!start.starts_with('/')) return {};
  std::string folder = start;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();  // the root becomes ""
  for (;;) {
    const std::string candidate = folder + "/" + relative;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && (kind == TEntryKind::Any || S_ISDIR(st.st_mode))) return candidate;
    if (folder.empty()) return {};
    folder.resize(folder.rfind('/'));
  }
}

TFileIdentity CurrentFileIdentity(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? StatusOf(st).Identity : TFileIdentity();
}

TFileDescriptor::~TFileDescriptor() {
  if (FFd >= 0) close(FFd);
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  if (this != &other) {
    if (FFd >= 0) close(FFd);
    FFd = other.FFd;
    other.FFd = -1;
  }
  return *this;
}

int TFileDescriptor::Close() {
  const int result = close(FFd);
  FFd = -1;
  return result;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path, TFileIdentity* identity) {
  TFileStatus status;
  std::vector<unsigned char> bytes = ReadWithStatus(path, status);
  if (identity) *identity = status.Identity;
  return bytes;
}

void ReplaceFileContents(const std::string& path, const void* data, size_t size, const TFileIdentity* expected) {
  WriteReplacing(path, TLinkPolicy::Follow, data, size, nullptr, expected);
}

void CopyFileReplacing(const std::string& source, const std::string& target) {
  TFileStatus status;
  const std::vector<unsigned char> bytes = ReadWithStatus(source, status, true);
  WriteReplacing(target, TLinkPolicy::Replace, bytes.data(), bytes.size(), &status.Attributes, nullptr);
}

void WriteNewFile(const std::string& path, const void* data, size_t size) {
  TTempFile temp(path, 0666);
  if (temp.Fd() < 0) RaiseCreateError(path, errno);
  if (!WriteAll(temp.Fd(), static_cast<const unsigned char*>(data), size)) RaiseCreateError(path, errno);
  if (fsync(temp.Fd()) != 0 && errno != EINVAL) RaiseCreateError(path, errno);
  if (!temp.LinkAsNewTarget()) RaiseCreateError(path, errno);
  SyncFolderOf(path);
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
    const std::string part = path.substr(0, end);
    if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) raise(errno);
    if (end == std::string::npos) break;
  }
  if (stat(path.c_str(), &st) != 0) raise(errno);
  if (!S_ISDIR(st.st_mode)) raise(ENOTDIR);
}

void CopyFileOver(const std::string& source, const std::string& target) {
  TFileStatus status;
  const std::vector<unsigned char> bytes = ReadWithStatus(source, status, true, true);
  WriteReplacing(target, TLinkPolicy::Follow, bytes.data(), bytes.size(), &status.Attributes, nullptr);
}

bool SameFileContents(const std::string& first, const std::string& second) {
  struct stat a, b;
  if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0) return false;
  if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode)) return false;
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  if (a.st_size != b.st_size) return false;
  try {
    return ReadFileBytes(first) == ReadFileBytes(second);
  } catch (const EFOpenError&) {
    return false;
  }
}

bool KeepUnderNewName(const std::string& existing, const std::string& name) {
  // A second name for the same file: made at once or not at all, and never over another.
  if (link(existing.c_str(), name.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  const int linkError = errno;
  struct stat st;
  if (lstat(existing.c_str(), &st) != 0) RaiseOpenError(existing, errno);
  // A file system without hard links (FAT, some network shares) gets a copy, named only
  // once complete and only where the name is still free.
  if (!S_ISREG(st.st_mode) || (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EMLINK)) {
    RaiseCreateError(name, linkError);
  }
  TFileStatus status;
  const std::vector<unsigned char> bytes = ReadWithStatus(existing, status, true, true);
  struct stat taken;
  if (lstat(name.c_str(), &taken) == 0) return false;
  WriteReplacing(name, TLinkPolicy::Replace, bytes.data(), bytes.size(), &status.Attributes, nullptr);
  return true;
}

void RenameReplacing(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) RaiseCreateError(to, errno);
  SyncFolderOf(to);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

namespace FileUtilsTesting {
void SetBeforeReplaceHook(TBeforeReplaceHook hook) { GBeforeReplaceHook.store(hook); }
void SetUnnamedTemporaryFiles(bool allowed) { GUnnamedTemporaryFiles.store(allowed); }
}  // namespace FileUtilsTesting
