// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileUtils.h"
#include "ProgramPlaces.h"
#include "SafeWrite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <iostream>
#include <tuple>
#include <cstring>
#include <unistd.h>

#include "SysUtils.h"
#include "Process.h"
#include "TestFiles.h"

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
  TTempFolder FTemp;

  void Replace(const std::string& path, const std::string& text) {
    ReplaceFileContents(path, text.data(), text.size());
  }
  static struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
  }
};

TEST_F(FileUtilsTest, FileExistsOnlyForRegularFiles) {
  WriteText(FTemp / "file", "x");
  std::filesystem::create_directory(FTemp / "folder");
  std::filesystem::create_symlink(FTemp / "file", FTemp / "link");
  std::filesystem::create_symlink(FTemp / "gone", FTemp / "dangling");
  EXPECT_TRUE(FileExists(FTemp / "file"));
  EXPECT_TRUE(FileExists(FTemp / "link"));
  EXPECT_FALSE(FileExists(FTemp / "folder"));
  EXPECT_FALSE(FileExists(FTemp / "missing"));
  EXPECT_FALSE(FileExists(FTemp / "dangling"));
  EXPECT_FALSE(FileExists(FTemp / "file/below"));
  EXPECT_FALSE(FileExists(""));
}

TEST_F(FileUtilsTest, ReplaceCreatesAndReplacesKeepingPermissions) {
  const std::string path = FTemp / "a.jpg";
  Replace(path, "first");
  EXPECT_EQ(ReadText(path), "first");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  Replace(path, "second, longer");
  EXPECT_EQ(ReadText(path), "second, longer");
  EXPECT_EQ(Stat(path).st_mode & 07777, 0640u);
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{"a.jpg"});
}

// The link stays a link and its target gets the new content.
TEST_F(FileUtilsTest, ReplaceFollowsSymbolicLinks) {
  std::filesystem::create_directory(FTemp / "real");
  WriteText(FTemp / "real/a.jpg", "old");
  std::filesystem::create_symlink("real/a.jpg", FTemp / "link.jpg");
  Replace(FTemp / "link.jpg", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(FTemp / "link.jpg"));
  EXPECT_EQ(ReadText(FTemp / "real/a.jpg"), "new");
}

TEST_F(FileUtilsTest, HardLinkedFileGetsItsOwnCopy) {
  WriteText(FTemp / "a.jpg", "shared");
  ASSERT_EQ(link((FTemp / "a.jpg").c_str(), (FTemp / "b.jpg").c_str()), 0);
  Replace(FTemp / "a.jpg", "changed");
  EXPECT_EQ(ReadText(FTemp / "a.jpg"), "changed");
  EXPECT_EQ(ReadText(FTemp / "b.jpg"), "shared");
}

// The temporary file's name must stay within the system's limit too.
TEST_F(FileUtilsTest, ReplacesFileWithNameAtTheLengthLimit) {
  const std::string name = std::string(251, 'a') + ".jpg";
  WriteText(FTemp / name, "old");
  Replace(FTemp / name, "new");
  EXPECT_EQ(ReadText(FTemp / name), "new");
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{name});
}

// Running out of room half-way: the old file stays byte for byte and no temporary is left.
TEST_F(FileUtilsTest, FailedReplaceLeavesOldFileAndNoTemporary) {
  const std::string path = FTemp / "a.jpg";
  const std::string old(100, 'o');
  WriteText(path, old);
  bool raised = false;
  {
    TFileSizeLimit limit(10);
    try {
      Replace(path, std::string(1000, 'n'));
    } catch (const EFCreateError&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(ReadText(path), old);
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{"a.jpg"});
}

TEST_F(FileUtilsTest, ReplaceBelowARegularFileRaisesCreateError) {
  WriteText(FTemp / "file", "x");
  const std::string path = FTemp / "file/a.jpg";
  try {
    Replace(path, "data");
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot create file \"" + path + "\". ", 0), 0u) << e.Message();
  }
}

TEST_F(FileUtilsTest, CopyReplacesTargetKeepingSourceTimeAndPermissions) {
  const std::string source = FTemp / "a.jpg", target = FTemp / "orig-a.jpg";
  WriteText(source, "picture");
  WriteText(target, "an older backup, longer than the picture");
  ASSERT_EQ(chmod(source.c_str(), 0604), 0);
  const timespec stamps[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), stamps, 0), 0);

  CopyFileReplacing(source, target);

  EXPECT_EQ(ReadText(target), "picture");
  const struct stat st = Stat(target);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
  EXPECT_EQ(FTemp.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

TEST_F(FileUtilsTest, CopyFromMissingSourceLeavesTargetAlone) {
  WriteText(FTemp / "orig-a.jpg", "backup");
  EXPECT_THROW(CopyFileReplacing(FTemp / "a.jpg", FTemp / "orig-a.jpg"), EFOpenError);
  EXPECT_EQ(ReadText(FTemp / "orig-a.jpg"), "backup");
}

TEST_F(FileUtilsTest, FailedCopyLeavesOldTargetAndNoTemporary) {
  WriteText(FTemp / "a.jpg", std::string(1000, 'n'));
  WriteText(FTemp / "orig-a.jpg", "backup");
  bool raised = false;
  {
    TFileSizeLimit limit(10);
    try {
      CopyFileReplacing(FTemp / "a.jpg", FTemp / "orig-a.jpg");
    } catch (const EFCreateError&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(ReadText(FTemp / "orig-a.jpg"), "backup");
  EXPECT_EQ(FTemp.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

TEST_F(FileUtilsTest, ReadFileBytesReportsMissingFile) {
  try {
    ReadFileBytes(FTemp / "missing");
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file \"" + FTemp / "missing" + "\". ", 0), 0u) << e.Message();
  }
}

// Every byte comes back whatever the size: none, one buffer's worth and beyond, and a
// file whose status gives no size (the kernel's files give 0) yet has content.
TEST_F(FileUtilsTest, ReadFileBytesGivesEveryByte) {
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{65537}, size_t{1} << 20}) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
    const std::string path = FTemp / ("file-" + std::to_string(size));
    Replace(path, text);
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == text) << size << " bytes";
  }
  const std::vector<unsigned char> status = ReadFileBytes("/proc/self/status");
  EXPECT_NE(std::string(status.begin(), status.end()).find("Name:"), std::string::npos);
}


// A file the user made read-only is not replaced behind their back. Root passes every
// permission check, so the attempt runs in a child without privileges.
TEST_F(FileUtilsTest, ReadOnlyFileIsNotReplaced) {
  const std::string file = FTemp / "locked.jpg";
  WriteText(file, "keep");
  ASSERT_EQ(chmod(FTemp.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  const int status = RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    try {
      ReplaceFileContents(file, "new", 3);
      return 1;
    } catch (const EFCreateError& e) {
      const bool named = e.Message().find("Cannot create file \"" + file + "\".") == 0;
      return named ? 0 : 2;
    } catch (...) {
      return 4;
    }
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(file), "keep");
}

// Root passes every access check; the owner's write bit is what marks a file read-only.
TEST_F(FileUtilsTest, FileWithoutOwnerWriteBitIsNotReplacedEvenByRoot) {
  const std::string file = FTemp / "locked.jpg";
  WriteText(file, "keep");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  try {
    Replace(file, "new");
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + file + "\". Permission denied");
  }
  EXPECT_EQ(ReadText(file), "keep");
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{"locked.jpg"});
}

// What may already stand at a backup's name, and what the copy must do with it.
struct TBackupEntryCase {
  const char* Name;
  std::function<void(const TTempFolder&)> Plant;
};

std::ostream& operator<<(std::ostream& out, const TBackupEntryCase& c) { return out << c.Name; }

class BackupEntryTest : public FileUtilsTest, public ::testing::WithParamInterface<TBackupEntryCase> {};

// A link planted at the backup's name (in a shared folder anyone can plant one) must not
// make the copy write through it: the backup becomes a regular file of its own and what
// the link pointed at stays as it was, or missing.
TEST_P(BackupEntryTest, BackupIsANewRegularFileNeverWrittenThroughALink) {
  std::filesystem::create_directory(FTemp / "pictures");
  WriteText(FTemp / "outside.txt", "someone else's file");
  WriteText(FTemp / "pictures/a.jpg", "picture");
  GetParam().Plant(FTemp);

  CopyFileReplacing(FTemp / "pictures/a.jpg", FTemp / "pictures/orig-a.jpg");

  EXPECT_FALSE(std::filesystem::is_symlink(FTemp / "pictures/orig-a.jpg"));
  EXPECT_TRUE(std::filesystem::is_regular_file(FTemp / "pictures/orig-a.jpg"));
  EXPECT_EQ(ReadText(FTemp / "pictures/orig-a.jpg"), "picture");
  EXPECT_EQ(ReadText(FTemp / "outside.txt"), "someone else's file");
  EXPECT_FALSE(std::filesystem::exists(FTemp / "created-by-link.txt"));
  EXPECT_EQ(FTemp.NamesIn(FTemp / "pictures"), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(
    FileUtils, BackupEntryTest,
    ::testing::Values(
        TBackupEntryCase{"Nothing", [](const TTempFolder&) {}},
        TBackupEntryCase{"OlderBackup",
                         [](const TTempFolder& t) { WriteText(t / "pictures/orig-a.jpg", "older backup, longer"); }},
        TBackupEntryCase{"LinkToAnotherFile",
                         [](const TTempFolder& t) {
                           std::filesystem::create_symlink(t / "outside.txt", t / "pictures/orig-a.jpg");
                         }},
        TBackupEntryCase{"RelativeLinkToAnotherFile",
                         [](const TTempFolder& t) {
                           std::filesystem::create_symlink("../outside.txt", t / "pictures/orig-a.jpg");
                         }},
        TBackupEntryCase{"DanglingLink",
                         [](const TTempFolder& t) {
                           std::filesystem::create_symlink(t / "created-by-link.txt", t / "pictures/orig-a.jpg");
                         }}),
    [](const ::testing::TestParamInfo<TBackupEntryCase>& info) { return std::string(info.param.Name); });

TEST_F(FileUtilsTest, BackupOverAFolderRaisesCreateError) {
  WriteText(FTemp / "a.jpg", "picture");
  std::filesystem::create_directory(FTemp / "orig-a.jpg");
  try {
    CopyFileReplacing(FTemp / "a.jpg", FTemp / "orig-a.jpg");
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + FTemp / "orig-a.jpg" + "\". Is a directory");
  }
  EXPECT_TRUE(std::filesystem::is_directory(FTemp / "orig-a.jpg"));
  EXPECT_EQ(FTemp.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

// Sets the hook that runs just before the check and the rename, for the scope.
class TBeforeReplace {
public:
  explicit TBeforeReplace(FileUtilsTesting::TBeforeReplaceHook hook) { FileUtilsTesting::SetBeforeReplaceHook(hook); }
  ~TBeforeReplace() { FileUtilsTesting::SetBeforeReplaceHook(nullptr); }
  TBeforeReplace(const TBeforeReplace&) = delete;
  TBeforeReplace& operator=(const TBeforeReplace&) = delete;
};

// How another program may change a picture while it is being processed.
struct TChangeCase {
  const char* Name;
  FileUtilsTesting::TBeforeReplaceHook Change;
  const char* Survivor;  // the content that must be left; null: the file is gone
};

std::ostream& operator<<(std::ostream& out, const TChangeCase& c) { return out << c.Name; }

class ChangedFileTest : public FileUtilsTest, public ::testing::WithParamInterface<TChangeCase> {};

// The newer file survives, the result computed from the old one is dropped, no
// temporary file is left, and the message names the file.
TEST_P(ChangedFileTest, NewerFileIsKept) {
  const std::string path = FTemp / "a.jpg";
  WriteText(path, "as read");
  // Some file systems keep coarse time stamps: make the read one clearly older.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  TFileIdentity identity;
  (void)ReadFileBytes(path, &identity);
  ASSERT_TRUE(identity.Valid);

  TBeforeReplace change(GetParam().Change);
  try {
    ReplaceFileContents(path, "result", 6, &identity);
    FAIL() << "no error";
  } catch (const EFileChangedError& e) {
    EXPECT_EQ(e.Message(), "File \"" + path + "\" was changed by another program while it was being processed");
  }
  if (GetParam().Survivor) {
    EXPECT_EQ(ReadText(path), GetParam().Survivor);
    EXPECT_EQ(FTemp.Names(), std::set<std::string>{"a.jpg"});
  } else {
    EXPECT_EQ(FTemp.Names(), std::set<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileUtils, ChangedFileTest,
    ::testing::Values(
        // Saved the safe way: a new file renamed over the old one, same size.
        TChangeCase{"ReplacedByRename",
                    [](const std::string& p) {
                      WriteText(p + ".new", "AS READ");
                      std::filesystem::rename(p + ".new", p);
                    },
                    "AS READ"},
        // Written in place with the same length: only the time stamp tells.
        TChangeCase{"RewrittenInPlace", [](const std::string& p) { WriteText(p, "AS READ"); }, "AS READ"},
        TChangeCase{"Grown",
                    [](const std::string& p) {
                      std::ofstream(p, std::ios::app) << " and more";
                    },
                    "as read and more"},
        TChangeCase{"Deleted", [](const std::string& p) { std::filesystem::remove(p); }, nullptr}),
    [](const ::testing::TestParamInfo<TChangeCase>& info) { return std::string(info.param.Name); });

TEST_F(FileUtilsTest, UnchangedFileIsReplacedThroughItsLink) {
  WriteText(FTemp / "real.jpg", "as read");
  std::filesystem::create_symlink("real.jpg", FTemp / "link.jpg");
  TFileIdentity identity;
  (void)ReadFileBytes(FTemp / "link.jpg", &identity);
  ReplaceFileContents(FTemp / "link.jpg", "result", 6, &identity);
  EXPECT_EQ(ReadText(FTemp / "real.jpg"), "result");
  EXPECT_TRUE(std::filesystem::is_symlink(FTemp / "link.jpg"));
}

// Where a writer dies.
struct TKillCase {
  const char* Name;
  bool KillBeforeRename;  // else killed by SIGXFSZ in the middle of writing the data
};

std::ostream& operator<<(std::ostream& out, const TKillCase& c) { return out << c.Name; }

class KilledWriterTest : public FileUtilsTest, public ::testing::WithParamInterface<TKillCase> {};

// A writer killed at any moment (power loss, SIGKILL) leaves the old file and nothing
// else: the new content has no name until the moment of the rename.
TEST_P(KilledWriterTest, LeavesOldFileAndNothingElse) {
  const int probe = open(FTemp.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "no unnamed files on the file system of " << FTemp.Path();
  close(probe);
  const std::string path = FTemp / "a.jpg";
  WriteText(path, "old");
  const int status = RunInChild([&] {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (GetParam().KillBeforeRename) {
      FileUtilsTesting::SetBeforeReplaceHook([](const std::string&) { raise(SIGKILL); });
    } else {
      // The default action of SIGXFSZ ends the process inside write().
      rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_DFL);
    }
    const std::string data(1 << 20, 'n');
    try {
      ReplaceFileContents(path, data.data(), data.size());
    } catch (...) {
    }
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
  EXPECT_EQ(ReadText(path), "old");
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{"a.jpg"});
}

INSTANTIATE_TEST_SUITE_P(FileUtils, KilledWriterTest,
                         ::testing::Values(TKillCase{"WhileWriting", false}, TKillCase{"BeforeRename", true}),
                         [](const ::testing::TestParamInfo<TKillCase>& info) { return std::string(info.param.Name); });

// The same writes through the named temporary file, which file systems without unnamed
// files get, and through the unnamed one.
class TemporaryKindTest : public FileUtilsTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override { FileUtilsTesting::SetUnnamedTemporaryFiles(GetParam()); }
  void TearDown() override { FileUtilsTesting::SetUnnamedTemporaryFiles(true); }
};

TEST_P(TemporaryKindTest, NewFileGetsTheUsualPermissionsUnderTheUmask) {
  const mode_t old = umask(027);
  Replace(FTemp / "new.jpg", "data");
  umask(old);
  EXPECT_EQ(ReadText(FTemp / "new.jpg"), "data");
  EXPECT_EQ(Stat(FTemp / "new.jpg").st_mode & 07777, 0640u);
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{"new.jpg"});
}

// Writers on several threads at once: each new file gets the umask's permissions and the
// process's umask stays what it was (a read of the umask that sets it, racing with
// another, would leave it at 0).
TEST_P(TemporaryKindTest, ParallelWritersKeepTheUmask) {
  const mode_t old = umask(027);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) Replace(FTemp / (std::to_string(t) + "-" + std::to_string(i) + ".jpg"), "data");
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(umask(old), 027u);
  const std::set<std::string> names = FTemp.Names();
  EXPECT_EQ(names.size(), 100u);
  for (const std::string& name : names) EXPECT_EQ(Stat(FTemp / name).st_mode & 07777, 0640u) << name;
}

TEST_P(TemporaryKindTest, ReplaceKeepsPermissionsAndLeavesNoTemporary) {
  const std::string path = FTemp / "a.jpg";
  WriteText(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  Replace(path, "new");
  EXPECT_EQ(ReadText(path), "new");
  EXPECT_EQ(Stat(path).st_mode & 07777, 0604u);
  CopyFileReplacing(path, FTemp / "orig-a.jpg");
  EXPECT_EQ(ReadText(FTemp / "orig-a.jpg"), "new");
  EXPECT_EQ(FTemp.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

TEST_P(TemporaryKindTest, FailedWriteLeavesOldFileAndNoTemporary) {
  const std::string path = FTemp / "a.jpg";
  WriteText(path, "old");
  {
    TFileSizeLimit limit(10);
    EXPECT_THROW(Replace(path, std::string(1000, 'n')), EFCreateError);
  }
  EXPECT_EQ(ReadText(path), "old");
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{"a.jpg"});
}

INSTANTIATE_TEST_SUITE_P(FileUtils, TemporaryKindTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unnamed" : "Named");
                         });


// --- what a copy and a replace carry over besides the content ------------------------

// A POSIX ACL as the kernel stores it in system.posix_acl_access: version 2, then
// entries of tag, permissions and id (little-endian); here the owner, user 4242, the
// group, the mask and others.
std::string AccessAclGivingUser4242ReadWrite() {
  std::string acl;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  const uint32_t any = 0xffffffff;
  const std::tuple<uint16_t, uint16_t, uint32_t> entries[] = {
      {0x01, 6, any}, {0x02, 6, 4242}, {0x04, 4, any}, {0x10, 6, any}, {0x20, 4, any}};
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return acl;
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t length = lgetxattr(path.c_str(), name, value.data(), value.size());
  if (length < 0) return std::nullopt;
  value.resize(static_cast<size_t>(length));
  return value;
}

struct TAttributeCase {
  const char* Name;
  // Makes the file at to from the file at from (the backup's copy, or the picture's
  // rewrite over the file that had the attributes).
  void (*Make)(const std::string& from, const std::string& to);
};

std::ostream& operator<<(std::ostream& out, const TAttributeCase& item) { return out << item.Name; }

class AttributeTest : public FileUtilsTest, public ::testing::WithParamInterface<TAttributeCase> {};

// What `cp -a` keeps: owner and group, permission bits, a file manager's tag and the ACL.
TEST_P(AttributeTest, OwnerTagsAndAclAreKept) {
  const std::string picture = FTemp / "a.jpg", made = FTemp / "made.jpg";
  WriteText(picture, "picture");
  const std::string tag = "holiday,beach";
  if (lsetxattr(picture.c_str(), "user.xdg.tags", tag.data(), tag.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on the file system of " << FTemp.Path() << ": " << strerror(errno);
  }
  const std::string acl = AccessAclGivingUser4242ReadWrite();
  const bool withAcl = lsetxattr(picture.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const bool asRoot = geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(lchown(picture.c_str(), 4242, 4343), 0);
  }
  const struct stat source = Stat(picture);

  GetParam().Make(picture, made);

  const struct stat st = Stat(made);
  EXPECT_EQ(st.st_mode & 07777, source.st_mode & 07777);
  if (asRoot) {
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
  }
  EXPECT_EQ(Attribute(made, "user.xdg.tags"), tag);
  if (withAcl) {
    EXPECT_EQ(Attribute(made, "system.posix_acl_access"), Attribute(picture, "system.posix_acl_access"));
  } else {
    std::cout << "ACL not checked: the file system of " << FTemp.Path() << " has none\n";
  }
  EXPECT_EQ(HiddenNames(FTemp.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    FileUtils, AttributeTest,
    ::testing::Values(TAttributeCase{"Backup", [](const std::string& from,
                                                  const std::string& to) { CopyFileReplacing(from, to); }},
                      TAttributeCase{"Rewrite",
                                     [](const std::string& from, const std::string& to) {
                                       std::filesystem::rename(from, to);
                                       ReplaceFileContents(to, "new content", 11);
                                       EXPECT_EQ(ReadText(to), "new content");
                                       // The test compares with the source's attributes.
                                       CopyFileReplacing(to, from);
                                     }},
                      TAttributeCase{"Restore",
                                     [](const std::string& from, const std::string& to) {
                                       WriteText(to, "the picture after a run");
                                       CopyFileOver(from, to);
                                       EXPECT_EQ(ReadText(to), "picture");
                                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The further name is made only where no entry has it; the file is shared, not copied.
TEST_F(FileUtilsTest, KeepUnderNewNameNeverReplaces) {
  WriteText(FTemp / "orig-a.jpg", "earlier");
  WriteText(FTemp / "taken.jpg", "the user's");
  EXPECT_FALSE(KeepUnderNewName(FTemp / "orig-a.jpg", FTemp / "taken.jpg"));
  EXPECT_EQ(ReadText(FTemp / "taken.jpg"), "the user's");
  EXPECT_TRUE(KeepUnderNewName(FTemp / "orig-a.jpg", FTemp / "kept.jpg"));
  EXPECT_EQ(Stat(FTemp / "kept.jpg").st_ino, Stat(FTemp / "orig-a.jpg").st_ino);
  EXPECT_THROW(KeepUnderNewName(FTemp / "orig-a.jpg", FTemp / "missing/kept.jpg"), EFCreateError);
}

TEST_F(FileUtilsTest, SameFileContentsComparesBytes) {
  WriteText(FTemp / "a", "same");
  WriteText(FTemp / "b", "same");
  WriteText(FTemp / "c", "other");
  std::filesystem::create_directory(FTemp / "d");
  EXPECT_TRUE(SameFileContents(FTemp / "a", FTemp / "b"));
  EXPECT_FALSE(SameFileContents(FTemp / "a", FTemp / "c"));
  EXPECT_FALSE(SameFileContents(FTemp / "a", FTemp / "missing"));
  EXPECT_FALSE(SameFileContents(FTemp / "d", FTemp / "d"));
}

// The tree a program finds what it ships in: <prefix>/bin holds the program, and
// entries lie beside it, above it, and behind links.
struct TNearestCase {
  const char* Name;
  const char* Relative;
  TEntryKind Kind;
  const char* Found;  // below the temporary folder; empty for none
};

std::ostream& operator<<(std::ostream& out, const TNearestCase& c) { return out << c.Name; }

class NearestAboveTest : public FileUtilsTest, public ::testing::WithParamInterface<TNearestCase> {};

TEST_P(NearestAboveTest, FindsTheNearestFolderThatHoldsTheEntry) {
  namespace fs = std::filesystem;
  fs::create_directories(FTemp / "prefix/bin");
  fs::create_directories(FTemp / "prefix/q-share/q-locale");
  fs::create_directories(FTemp / "q-share/q-locale");
  WriteText(FTemp / "prefix/bin/q-beside.txt", "x");
  WriteText(FTemp / "q-top.txt", "x");
  fs::create_symlink(FTemp / "prefix/q-share", FTemp / "prefix/q-linked");
  fs::create_symlink(FTemp / "gone", FTemp / "prefix/q-dangling");

  const TNearestCase& c = GetParam();
  const std::string expected = *c.Found ? FTemp / c.Found : "";
  EXPECT_EQ(FindNearestAbove(FTemp / "prefix/bin", c.Relative, c.Kind), expected);
  EXPECT_EQ(FindNearestAbove(FTemp / "prefix/bin/", c.Relative, c.Kind), expected) << "with a closing slash";
}

INSTANTIATE_TEST_SUITE_P(
    FileUtils, NearestAboveTest,
    ::testing::Values(
        TNearestCase{"InTheProgramsFolder", "q-beside.txt", TEntryKind::Any, "prefix/bin/q-beside.txt"},
        TNearestCase{"InTheFolderAbove", "q-share/q-locale", TEntryKind::Folder, "prefix/q-share/q-locale"},
        TNearestCase{"TwoFoldersAbove", "q-top.txt", TEntryKind::Any, "q-top.txt"},
        TNearestCase{"NotFound", "q-missing", TEntryKind::Any, ""},
        TNearestCase{"FileIsNoFolder", "q-beside.txt", TEntryKind::Folder, ""},
        TNearestCase{"ThroughALink", "q-linked/q-locale", TEntryKind::Folder, "prefix/q-linked/q-locale"},
        TNearestCase{"DanglingLink", "q-dangling", TEntryKind::Any, ""}),
    [](const ::testing::TestParamInfo<TNearestCase>& info) { return std::string(info.param.Name); });

// The walk ends at the root, which it searches too; a relative start finds nothing.
TEST_F(FileUtilsTest, NearestAboveReachesTheRootAndNeedsAnAbsoluteStart) {
  EXPECT_EQ(FindNearestAbove(FTemp.Path(), "proc/self", TEntryKind::Folder), "/proc/self");
  EXPECT_EQ(FindNearestAbove("/", "proc/self", TEntryKind::Folder), "/proc/self");
  EXPECT_EQ(FindNearestAbove("relative/bin", "proc/self"), "");
  EXPECT_EQ(FindNearestAbove("", "proc/self"), "");
}

}  // namespace
