// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Backups across runs: no run destroys an earlier state of a picture, and restoring
// walks back through them, run by run, to the first.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <ostream>

#include "Backups.h"
#include "BatchRules.h"
#include "FileStep.h"
#include "Pictures.h"
#include "Process.h"
#include "SysUtils.h"
#include "TestFiles.h"

namespace {

// One run of the step over the picture, or one undo.
enum class TAction { Resize, Caption, OtherCaption, NothingElse, Restore };

struct TRun {
  bool Backup;
  TAction Action;
};

struct TSequenceCase {
  const char* Name;
  std::vector<TRun> Runs;
  // Files of the user's at names a backup could take, which must stay as they are.
  std::vector<std::string> UsersFiles;
};

std::ostream& operator<<(std::ostream& out, const TSequenceCase& item) { return out << item.Name; }

TRunPlan PlanOf(const TRun& run) {
  TRunOptions options;
  options.Backup = run.Backup;
  options.Resize = run.Action == TAction::Resize;
  options.Size = TSizeChoice::Custom;
  options.CustomWidth = "160";
  options.CustomHeight = "100";
  options.Caption = run.Action == TAction::Caption || run.Action == TAction::OtherCaption;
  options.CaptionText = run.Action == TAction::Caption ? "Day one" : "Day two";
  return FixRunPlan(options, TDate{2026, 12, 17}, 96);
}

// Every file's bytes in the folder, by name.
std::map<std::string, std::string> Contents(const TTempFolder& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : folder.Names()) contents[name] = ReadText(folder / name);
  return contents;
}

class BackupSequenceTest : public ::testing::TestWithParam<TSequenceCase> {
protected:
  TTempFolder Folder;
  const std::string Picture = Folder / "a.jpg";
};

TEST_P(BackupSequenceTest, EveryEarlierStateStaysAndRestoringWalksBackToTheFirst) {
  MakePicture(Picture, 320, 200);
  for (const std::string& name : GetParam().UsersFiles) WriteText(Folder / name, "a file of the user's: " + name);
  // What a restore must give back, newest last: the picture before each backed-up run.
  std::vector<std::string> backedUp;
  for (const TRun& run : GetParam().Runs) {
    const std::string before = ReadText(Picture);
    if (run.Action == TAction::Restore) {
      RestoreFromBackup(Picture);
      if (!backedUp.empty()) backedUp.pop_back();
      continue;
    }
    if (run.Backup && (backedUp.empty() || backedUp.back() != before)) backedUp.push_back(before);
    TFileStepHooks hooks;
    ASSERT_EQ(ProcessFile(PlanOf(run), Picture, nullptr, hooks), TFileOutcome::Done);
  }

  const auto contents = Contents(Folder);
  std::multiset<std::string> held;
  for (const auto& [name, bytes] : contents) held.insert(bytes);
  for (size_t i = 0; i < backedUp.size(); ++i) EXPECT_TRUE(held.count(backedUp[i])) << "state " << i << " lost";
  for (const std::string& name : GetParam().UsersFiles) {
    EXPECT_EQ(contents.at(name), "a file of the user's: " + name) << "a file of the user's was replaced";
  }
  EXPECT_EQ(HiddenNames(Folder.Path()), std::vector<std::string>{});

  for (auto state = backedUp.rbegin(); state != backedUp.rend(); ++state) {
    RestoreFromBackup(Picture);
    EXPECT_EQ(ReadText(Picture), *state) << "restore " << state - backedUp.rbegin() + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Backups, BackupSequenceTest,
    ::testing::Values(
        TSequenceCase{"ResizeThenCaptionThenCaptionAgain",
                      {{true, TAction::Resize}, {true, TAction::Caption}, {true, TAction::OtherCaption}},
                      {}},
        TSequenceCase{"BackupOffInBetween",
                      {{true, TAction::Resize}, {false, TAction::Caption}, {true, TAction::OtherCaption}},
                      {}},
        TSequenceCase{"FirstRunWithoutBackup", {{false, TAction::Resize}, {true, TAction::Caption}}, {}},
        TSequenceCase{"SameContentTwice",
                      {{true, TAction::NothingElse}, {true, TAction::NothingElse}, {true, TAction::Resize}},
                      {}},
        TSequenceCase{"NumberedNamesTakenByTheUser",
                      {{true, TAction::Resize}, {true, TAction::Caption}, {true, TAction::OtherCaption}},
                      {"orig-a.~1~.jpg", "orig-a.~3~.jpg"}},
        TSequenceCase{"RestoreThenRunAgain",
                      {{true, TAction::Resize},
                       {true, TAction::Caption},
                       {false, TAction::Restore},
                       {true, TAction::OtherCaption}},
                      {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The earlier backup keeps the ending and sits beside orig-<name>; the numbers grow.
TEST(BackupNamesTest, NumberedNamesKeepTheEndingAndGrow) {
  EXPECT_EQ(NumberedBackupPath("/p/a.jpg", 1), "/p/orig-a.~1~.jpg");
  EXPECT_EQ(NumberedBackupPath("/p/Holiday.JPEG", 12), "/p/orig-Holiday.~12~.JPEG");
  EXPECT_EQ(NumberedBackupPath("a.b.jpg", 2), "orig-a.b.~2~.jpg");
  EXPECT_EQ(NumberedBackupPath("/p/nodotjpeg", 1), "/p/orig-nodot.~1~jpeg");

  TTempFolder folder;
  MakePicture(folder / "a.jpg", 32, 24);
  for (const char* name : {"orig-a.~2~.jpg", "orig-a.~10~.jpg", "orig-a.~02~.jpg", "orig-a.~x~.jpg", "orig-b.~1~.jpg",
                           "orig-a.~3~.jpeg"}) {
    WriteText(folder / name, name);
  }
  const auto kept = NumberedBackups(folder / "a.jpg");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], (std::pair<unsigned, std::string>{2, folder / "orig-a.~2~.jpg"}));
  EXPECT_EQ(kept[1], (std::pair<unsigned, std::string>{10, folder / "orig-a.~10~.jpg"}));
}

class BackupTest : public ::testing::Test {
protected:
  void SetUp() override { MakePicture(Picture, 64, 48); }
  TTempFolder Folder;
  const std::string Picture = Folder / "a.jpg";
  const std::string Backup = Folder / "orig-a.jpg";
};

// Where orig-<name> already holds the picture, nothing is written, not even its times.
TEST_F(BackupTest, BackupHoldingTheSameBytesIsLeftAlone) {
  MakeBackup(Picture);
  const timespec stamps[2] = {{1000000000, 0}, {1100000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Backup.c_str(), stamps, 0), 0);
  struct stat before {};
  ASSERT_EQ(stat(Backup.c_str(), &before), 0);
  EXPECT_TRUE(MakeBackup(Picture).Unchanged);
  struct stat after {};
  ASSERT_EQ(stat(Backup.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(Folder.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

// A run stopped after the earlier backup got its numbered name and before orig-<name>
// was replaced: the next run does not keep it a second time.
TEST_F(BackupTest, EarlierBackupAlreadyKeptIsNotKeptTwice) {
  WriteText(Backup, "the camera's picture");
  ASSERT_EQ(link(Backup.c_str(), (Folder / "orig-a.~1~.jpg").c_str()), 0);
  const TBackupStep step = MakeBackup(Picture);
  EXPECT_TRUE(step.AlreadyKept);
  EXPECT_EQ(ReadText(Folder / "orig-a.~1~.jpg"), "the camera's picture");
  EXPECT_EQ(ReadText(Backup), ReadText(Picture));
  EXPECT_EQ(Folder.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg", "orig-a.~1~.jpg"}));
}

// A link at the backup's name is kept as it is, under the numbered name, and never
// written through.
TEST_F(BackupTest, LinkAtTheBackupsNameIsKeptNotFollowed) {
  WriteText(Folder / "elsewhere.txt", "not ours");
  ASSERT_EQ(symlink("elsewhere.txt", Backup.c_str()), 0);
  MakeBackup(Picture);
  EXPECT_EQ(ReadText(Folder / "elsewhere.txt"), "not ours");
  EXPECT_TRUE(std::filesystem::is_symlink(Folder / "orig-a.~1~.jpg"));
  EXPECT_FALSE(std::filesystem::is_symlink(Backup));
  EXPECT_EQ(ReadText(Backup), ReadText(Picture));
}

// A folder that takes no new file (here for a user who is not root) stops the backup
// before anything is made, and every earlier state stays.
TEST_F(BackupTest, ReadOnlyFolderFailsAndKeepsEveryState) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the step as another user";
  WriteText(Backup, "the camera's picture");
  const std::string picture = ReadText(Picture);
  ASSERT_EQ(chmod(Folder.Path().c_str(), 0755), 0);
  const int status = RunInChild([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
    try {
      MakeBackup(Picture);
      return 1;
    } catch (const EFCreateError& e) {
      return e.Message().rfind("Cannot create file \"" + Folder / "orig-a.~1~.jpg" + "\". Permission denied", 0) == 0
                 ? 0
                 : 2;
    }
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(Backup), "the camera's picture");
  EXPECT_EQ(ReadText(Picture), picture);
  EXPECT_EQ(Folder.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg"}));
}

// A picture with several names: the listed name gets the new content and its backup; the
// other names keep showing the picture as it was, and undo brings the listed name back.
TEST_F(BackupTest, OtherHardLinkedNamesKeepTheOldPicture) {
  const std::string other = Folder / "same-picture.jpg";
  ASSERT_EQ(link(Picture.c_str(), other.c_str()), 0);
  const std::string old = ReadText(Picture);
  TFileStepHooks hooks;
  ProcessFile(PlanOf({true, TAction::Resize}), Picture, nullptr, hooks);
  EXPECT_NE(ReadText(Picture), old);
  EXPECT_EQ(ReadText(other), old);
  EXPECT_EQ(ReadText(Backup), old);
  RestoreFromBackup(Picture);
  EXPECT_EQ(ReadText(Picture), old);
  EXPECT_EQ(ReadText(other), old);
}

struct TRestoreErrorCase {
  const char* Name;
  void (*Prepare)(const TTempFolder& folder);
  const char* Message;  // %s: the backup's path
};

std::ostream& operator<<(std::ostream& out, const TRestoreErrorCase& item) { return out << item.Name; }

class RestoreErrorTest : public BackupTest, public ::testing::WithParamInterface<TRestoreErrorCase> {};

// A picture that cannot be restored is left as it is, and so is everything else.
TEST_P(RestoreErrorTest, PictureAndBackupsStayAsTheyWere) {
  GetParam().Prepare(Folder);
  const auto before = Contents(Folder);
  try {
    RestoreFromBackup(Picture);
    FAIL() << "restored";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Format(GetParam().Message, Backup.c_str()));
  }
  EXPECT_EQ(Contents(Folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Backups, RestoreErrorTest,
    ::testing::Values(
        TRestoreErrorCase{"NoBackup", [](const TTempFolder&) {}, "No backup \"%s\" to restore from"},
        TRestoreErrorCase{"BackupIsALink",
                          [](const TTempFolder& folder) {
                            WriteText(folder / "secret.txt", "not a picture");
                            std::filesystem::create_symlink("secret.txt", folder / "orig-a.jpg");
                          },
                          "The backup \"%s\" is no regular file; nothing was restored"},
        TRestoreErrorCase{"BackupIsAFolder",
                          [](const TTempFolder& folder) { std::filesystem::create_directory(folder / "orig-a.jpg"); },
                          "The backup \"%s\" is no regular file; nothing was restored"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
