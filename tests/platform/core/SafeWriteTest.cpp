// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every writer over every way of publishing a file: the bytes written, nothing
// replaced that it must not replace, and no temporary file left.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "FileUtils.h"
#include "SafeWrite.h"
#include "TestFiles.h"

namespace {

using FileUtilsTesting::TNoReplaceStep;

bool HasTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// An exFAT file system on a loop device mounted through FUSE, as a desktop mounts a
// memory card: no hard links, no no-replace rename, no unnamed files. Made once per
// test program and unmounted at its end.
class TExFatCard {
public:
  static TExFatCard& Get() {
    static TExFatCard card;
    return card;
  }
  // Empty when the machine cannot mount one; Why() tells why.
  const std::string& Mounted() const { return FMount; }
  const std::string& Why() const { return FWhy; }
  bool MissingTools() const { return FMissingTools; }

  ~TExFatCard() {
    if (!FMount.empty()) (void)!std::system(("umount '" + FMount + "' 2>/dev/null").c_str());
    if (!FDevice.empty()) (void)!std::system(("losetup -d '" + FDevice + "' 2>/dev/null").c_str());
  }

private:
  TExFatCard() {
    if (!HasTool("mkfs.exfat") || !HasTool("mount.exfat-fuse") || !HasTool("losetup")) {
      FMissingTools = true;
      FWhy = "exfatprogs, exfat-fuse or losetup is missing";
      return;
    }
    if (geteuid() != 0 || access("/dev/loop-control", R_OK | W_OK) != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
      FWhy = "loop devices and FUSE need root here";
      return;
    }
    const std::string image = FFolder / "card.img", mount = FFolder / "card";
    std::filesystem::create_directory(mount);
    const std::string make = "truncate -s 16M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      FWhy = "mkfs.exfat failed";
      return;
    }
    const std::string deviceFile = FFolder / "device";
    if (std::system(("losetup -f --show '" + image + "' > '" + deviceFile + "' 2>/dev/null").c_str()) != 0) {
      FWhy = "no loop device could be set up";
      return;
    }
    FDevice = ReadText(deviceFile);
    while (!FDevice.empty() && FDevice.back() == '\n') FDevice.pop_back();
    if (std::system(("mount.exfat-fuse '" + FDevice + "' '" + mount + "' >/dev/null 2>&1").c_str()) != 0) {
      FWhy = "mount.exfat-fuse failed";
      return;
    }
    FMount = mount;
  }

  TTempFolder FFolder;
  std::string FDevice, FMount, FWhy;
  bool FMissingTools = false;
};

enum class TPlace { LocalFolder, ExFatCard };

struct TFileSystemCase {
  const char* Name;
  TPlace Place;
  bool Unnamed;  // unnamed temporary files allowed (as on ext4 and tmpfs), or not (NFS)
  TNoReplaceStep FirstStep;
};

std::ostream& operator<<(std::ostream& out, const TFileSystemCase& c) { return out << c.Name; }

class SafeWriteTest : public ::testing::TestWithParam<TFileSystemCase> {
protected:
  void SetUp() override {
    const TFileSystemCase& c = GetParam();
    if (c.Place == TPlace::ExFatCard) {
      const TExFatCard& card = TExFatCard::Get();
      if (card.Mounted().empty()) {
        if (card.MissingTools()) SKIP_FOR_MISSING_PACKAGE(card.Why());
        GTEST_SKIP() << "no exFAT card: " << card.Why();
      }
      FFolder = card.Mounted() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::replace(FFolder.begin(), FFolder.end(), '/', '_');
      FFolder = card.Mounted() + "/" + FFolder.substr(card.Mounted().size() + 1);
      std::filesystem::remove_all(FFolder);
      std::filesystem::create_directory(FFolder);
    } else {
      FFolder = FTemp.Path();
    }
    FileUtilsTesting::SetUnnamedTemporaryFiles(c.Unnamed);
    FileUtilsTesting::SetFirstNoReplaceStep(c.FirstStep);
  }
  void TearDown() override {
    FileUtilsTesting::SetUnnamedTemporaryFiles(true);
    FileUtilsTesting::SetFirstNoReplaceStep(TNoReplaceStep::RenameNoReplace);
    if (GetParam().Place == TPlace::ExFatCard && !FFolder.empty()) std::filesystem::remove_all(FFolder);
  }
  std::string At(const std::string& name) const { return FFolder + "/" + name; }
  std::set<std::string> Names() const { return TTempFolder::NamesIn(FFolder); }

  TTempFolder FTemp;
  std::string FFolder;
};

// Each writer as the per-file step uses it: a result in place and in another folder,
// a backup, a numbered backup and a restore.
TEST_P(SafeWriteTest, ResultInPlaceReplacesTheOldContent) {
  WriteText(At("a.jpg"), "old");
  ReplaceFileContents(At("a.jpg"), "new", 3);
  EXPECT_EQ(ReadText(At("a.jpg")), "new");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.jpg"}));
}

TEST_P(SafeWriteTest, ResultInAnotherFolderIsNewAndNeverReplacesAFileThere) {
  WriteNewFile(At("out.jpg"), "first", 5);
  EXPECT_EQ(ReadText(At("out.jpg")), "first");
  try {
    WriteNewFile(At("out.jpg"), "second", 6);
    ADD_FAILURE() << "a file that is there was replaced";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("File exists"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadText(At("out.jpg")), "first");
  EXPECT_EQ(Names(), (std::set<std::string>{"out.jpg"}));
}

TEST_P(SafeWriteTest, BackupReplacesAnEarlierCopyWithThePicturesBytes) {
  WriteText(At("a.jpg"), "picture");
  WriteText(At("orig-a.jpg"), "older");
  CopyFileReplacing(At("a.jpg"), At("orig-a.jpg"));
  EXPECT_EQ(ReadText(At("orig-a.jpg")), "picture");
  EXPECT_EQ(ReadText(At("a.jpg")), "picture");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

TEST_P(SafeWriteTest, NumberedBackupTakesAFreeNameAndNeverReplacesOne) {
  WriteText(At("orig-a.jpg"), "first state");
  ASSERT_TRUE(KeepUnderNewName(At("orig-a.jpg"), At("orig-a.~1~.jpg")));
  EXPECT_EQ(ReadText(At("orig-a.~1~.jpg")), "first state");
  // A new backup takes the name, as a run's copy does (a hard link shares the old one).
  std::filesystem::remove(At("orig-a.jpg"));
  WriteText(At("orig-a.jpg"), "second state");
  EXPECT_FALSE(KeepUnderNewName(At("orig-a.jpg"), At("orig-a.~1~.jpg")));
  EXPECT_EQ(ReadText(At("orig-a.~1~.jpg")), "first state");
  EXPECT_EQ(ReadText(At("orig-a.jpg")), "second state");
  EXPECT_EQ(Names(), (std::set<std::string>{"orig-a.jpg", "orig-a.~1~.jpg"}));
}

TEST_P(SafeWriteTest, RestorePutsTheBackupsBytesBack) {
  WriteText(At("a.jpg"), "rewritten");
  WriteText(At("orig-a.jpg"), "original");
  CopyFileOver(At("orig-a.jpg"), At("a.jpg"));
  EXPECT_EQ(ReadText(At("a.jpg")), "original");
  RenameReplacing(At("orig-a.jpg"), At("orig-b.jpg"));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.jpg", "orig-b.jpg"}));
}

// A file that appears while the new content is written is kept; the write fails and
// leaves nothing behind.
TEST_P(SafeWriteTest, AFileThatAppearsMeanwhileIsNeverReplaced) {
  static std::string target;
  target = At("late.jpg");
  FileUtilsTesting::SetBeforeReplaceHook([](const std::string&) { WriteText(target, "the other program's"); });
  TFileIdentity none;
  none.Valid = true;  // the file was absent when read: any file there now is a change
  EXPECT_THROW(ReplaceFileContents(target, "ours", 4, &none), EFileChangedError);
  FileUtilsTesting::SetBeforeReplaceHook(nullptr);
  EXPECT_EQ(ReadText(target), "the other program's");
  EXPECT_EQ(Names(), (std::set<std::string>{"late.jpg"}));
}

TEST_P(SafeWriteTest, AFailedNewFileLeavesNothing) {
  std::vector<unsigned char> big(1 << 20, 'x');
  {
    TFileSizeLimit limit(4096);
    EXPECT_THROW(WriteNewFile(At("big.jpg"), big.data(), big.size()), EFCreateError);
  }
  EXPECT_EQ(Names(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, SafeWriteTest,
    ::testing::Values(TFileSystemCase{"LocalFolder", TPlace::LocalFolder, true, TNoReplaceStep::RenameNoReplace},
                      TFileSystemCase{"WithoutUnnamedFiles", TPlace::LocalFolder, false, TNoReplaceStep::RenameNoReplace},
                      TFileSystemCase{"WithoutNoReplaceRename", TPlace::LocalFolder, false, TNoReplaceStep::Link},
                      TFileSystemCase{"WithoutLinks", TPlace::LocalFolder, false, TNoReplaceStep::ExclusiveCopy},
                      TFileSystemCase{"ExFatCardThroughFuse", TPlace::ExFatCard, true, TNoReplaceStep::RenameNoReplace}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
