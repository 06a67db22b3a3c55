/*
 * Runs the file routines against real files and checks what is left on disk afterwards. The
 * fixture holds a temporary folder, and gtest makes a new fixture for each test, so no test sees
 * another's files. A test plants files, calls the routine, then compares contents, permissions or
 * the list of names in the folder. Failures are provoked by missing sources, a process-wide file
 * size limit, or a child process without privileges.
 */
#include "FileUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SysUtils.h"
#include "TestFiles.h"

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
  TTempFolder FTemp;

  void Replace(const std::string& path, const std::string& text) {
    ReplaceFileContents(path, text.data(), text.size());
  }
  // Uses EXPECT because gtest's ASSERT macros need a void function. If stat fails, the test goes
  // on with a zeroed struct.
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
  // A mode unlike the 0644 that a umask of 022 gives a new file, so finding it again shows that it
  // was carried over.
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
  // Both names now share one inode. Writing in place would change b.jpg as well, so its old text
  // shows that a.jpg was given a new file.
  ASSERT_EQ(link((FTemp / "a.jpg").c_str(), (FTemp / "b.jpg").c_str()), 0);
  Replace(FTemp / "a.jpg", "changed");
  EXPECT_EQ(ReadText(FTemp / "a.jpg"), "changed");
  EXPECT_EQ(ReadText(FTemp / "b.jpg"), "shared");
}

// The temporary file's name must stay within the system's limit too.
TEST_F(FileUtilsTest, ReplacesFileWithNameAtTheLengthLimit) {
  // 251 + 4 = 255 bytes, the longest name common Linux file systems take. Adding a suffix to it
  // for the temporary file would fail with ENAMETOOLONG.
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
    // rfind with position 0 can match at the start alone, so this is a prefix test; the system's
    // reason that follows is not compared.
    EXPECT_EQ(e.Message().rfind("Cannot create file \"" + path + "\". ", 0), 0u) << e.Message();
  }
}

TEST_F(FileUtilsTest, CopyReplacesTargetKeepingSourceTimeAndPermissions) {
  const std::string source = FTemp / "a.jpg", target = FTemp / "orig-a.jpg";
  WriteText(source, "picture");
  WriteText(target, "an older backup, longer than the picture");
  ASSERT_EQ(chmod(source.c_str(), 0604), 0);
  // Access time first, then modification time. The 500 ns catch a copy that keeps whole seconds
  // only. They are set after the source is written, since writing renews its time.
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


// A file the user made read-only is not replaced behind their back. Root passes every
// permission check, so the attempt runs in a child without privileges.
TEST_F(FileUtilsTest, ReadOnlyFileIsNotReplaced) {
  const std::string file = FTemp / "locked.jpg";
  WriteText(file, "keep");
  // mkdtemp makes the folder with mode 0700. Opened up, it lets the child reach the file and
  // create others beside it, so a refusal comes from the file's own mode.
  ASSERT_EQ(chmod(FTemp.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  // The child leaves through _exit on each path, so it never runs the fixture's destructor, which
  // would delete the folder under the parent. Its exit code tells the outcome: 0 refused with the
  // right message, 1 replaced, 2 another message, 3 privileges not dropped, 4 another exception.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user id is no longer 0, setgid would be refused.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      ReplaceFileContents(file, "new", 3);
      _exit(1);
    } catch (const EFCreateError& e) {
      const bool named = e.Message().find("Cannot create file \"" + file + "\".") == 0;
      _exit(named ? 0 : 2);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(file), "keep");
}

}  // namespace
