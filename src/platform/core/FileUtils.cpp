#include "FileUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SysUtils.h"

namespace {

[[noreturn]] void RaiseOpenError(const std::string& path, int error) {
  throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(error));
}

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(error));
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

class TTempFile {
public:
  explicit TTempFile(const std::string& target) {
    const std::string folder = ExtractFilePath(target);
    // The name is cut so that a file whose own name is near the system's limit can
    // still be replaced.
    FPath = folder + "." + ExtractFileName(target).substr(0, 200) + ".XXXXXX";
    FFd = mkostemp(FPath.data(), O_CLOEXEC);
    if (FFd < 0) FPath.clear();
  }
  ~TTempFile() {
    if (FFd >= 0) close(FFd);
    if (!FPath.empty()) unlink(FPath.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }
  int CloseFile() {
    const int result = close(FFd);
    FFd = -1;
    return result;
  }
  // After a successful rename there is nothing left to remove.
  void Release() { FPath.clear(); }

private:
  std::string FPath;
  int FFd = -1;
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

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseOpenError(path, errno);
  std::vector<unsigned char> bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    RaiseOpenError(path, EISDIR);
  }
  try {
    if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    unsigned char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        close(fd);
        RaiseOpenError(path, error);
      }
      if (got == 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
  } catch (const std::bad_alloc&) {
    close(fd);
    throw EStreamError("Out of memory while expanding memory stream");
  }
  close(fd);
  return bytes;
}

void ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         const TFileAttributes* attributes) {
  const std::string target = ResolveLinks(path);
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) RaiseCreateError(path, EISDIR);
  // Replacing by rename would get past a file the user made read-only; honour it as an
  // in-place write would.
  if (exists && access(target.c_str(), W_OK) != 0) RaiseCreateError(path, errno);

  TTempFile temp(target);
  if (temp.Fd() < 0) RaiseCreateError(path, errno);

  if (!WriteAll(temp.Fd(), static_cast<const unsigned char*>(data), size)) RaiseCreateError(path, errno);
  if (fsync(temp.Fd()) != 0 && errno != EINVAL) RaiseCreateError(path, errno);

  if (attributes && attributes->Valid) {
    if (fchmod(temp.Fd(), attributes->Permissions & 07777) != 0) RaiseCreateError(path, errno);
  } else if (exists) {
    // Owner and group only where the system allows; the permission bits always.
    if (fchown(temp.Fd(), old.st_uid, old.st_gid) != 0) {
      (void)!fchown(temp.Fd(), static_cast<uid_t>(-1), old.st_gid);
    }
    if (fchmod(temp.Fd(), old.st_mode & 07777) != 0) RaiseCreateError(path, errno);
  } else if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(temp.Fd(), 0666 & ~mask) != 0) RaiseCreateError(path, errno);
  }
  if (attributes && attributes->Valid) {
    struct timespec stamps[2];
    stamps[0].tv_sec = static_cast<time_t>(attributes->AccessSeconds);
    stamps[0].tv_nsec = static_cast<long>(attributes->AccessNanoseconds);
    stamps[1].tv_sec = static_cast<time_t>(attributes->ModifySeconds);
    stamps[1].tv_nsec = static_cast<long>(attributes->ModifyNanoseconds);
    (void)futimens(temp.Fd(), stamps);
  }
  if (temp.CloseFile() != 0) RaiseCreateError(path, errno);
  if (rename(temp.Path().c_str(), target.c_str()) != 0) RaiseCreateError(path, errno);
  temp.Release();

  // Make the rename itself durable; a failure here cannot undo it, so it is not reported.
  const std::string folder = ExtractFilePath(target);
  const int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)fsync(dirFd);
    close(dirFd);
  }
}

void CopyFileReplacing(const std::string& source, const std::string& target) {
  const std::vector<unsigned char> bytes = ReadFileBytes(source);
  struct stat st;
  TFileAttributes attributes;
  if (stat(source.c_str(), &st) == 0) {
    attributes.Valid = true;
    attributes.Permissions = st.st_mode & 07777;
    attributes.AccessSeconds = st.st_atim.tv_sec;
    attributes.AccessNanoseconds = st.st_atim.tv_nsec;
    attributes.ModifySeconds = st.st_mtim.tv_sec;
    attributes.ModifyNanoseconds = st.st_mtim.tv_nsec;
  }
  ReplaceFileContents(target, bytes.data(), bytes.size(), &attributes);
}
