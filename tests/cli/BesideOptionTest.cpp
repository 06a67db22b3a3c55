// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch --beside, which the file managers' "Make copies for sharing" runs: each
// result goes to a folder beside its own picture, named in the user's language.

#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace {

using clitest::RunBatch;
using TArguments = std::vector<std::string>;

class BesideOptionTest : public ::testing::Test {
protected:
  clitest::TProcessResult Run(TArguments arguments, const std::string& folder = "") {
    arguments.insert(arguments.begin(), {"--no-settings", "--size", "64x48"});
    return clitest::TBatchProcess(arguments, "", Config.Path(), folder).Wait();
  }

  TTempFolder Config;
  TTempFolder Work;
};

// Pictures of two folders, and one named without a folder: each folder gets its own
// "Resized" with its own pictures; the sources are only read.
TEST_F(BesideOptionTest, EachFolderGetsItsOwnResizedFolder) {
  std::filesystem::create_directories(Work / "one");
  std::filesystem::create_directories(Work / "two words");
  MakePicture(Work / "one/p.jpg", 120, 90, 1);
  MakePicture(Work / "two words/p.jpg", 120, 90, 2);
  MakePicture(Work / "bare.jpg", 120, 90, 3);
  const TBytes before = ReadAll(Work / "one/p.jpg");
  const auto result = Run({"--beside", Work / "one/p.jpg", Work / "two words/p.jpg", "bare.jpg"}, Work.Path());
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadAll(Work / "one/p.jpg"), before);
  EXPECT_EQ(StoredSize(Work / "one/Resized/p.jpg"), std::make_pair(64, 48));
  EXPECT_EQ(StoredSize(Work / "two words/Resized/p.jpg"), std::make_pair(64, 48));
  EXPECT_EQ(StoredSize(Work / "Resized/bare.jpg"), std::make_pair(64, 48));
  EXPECT_EQ(TTempFolder::NamesIn(Work / "one"), (std::set<std::string>{"Resized", "p.jpg"}));
}

// A relative --output-dir is taken from each picture's folder; the dry run says where
// and makes nothing.
TEST_F(BesideOptionTest, RelativeOutputDirBesideEachPicture) {
  std::filesystem::create_directories(Work / "one");
  MakePicture(Work / "one/p.jpg", 120, 90);
  const auto dry = Run({"-n", "--beside", "--output-dir", "small/copies", Work / "one/p.jpg"});
  ASSERT_EQ(dry.ExitCode, 0) << dry.Err;
  EXPECT_NE(dry.Out.find("write to " + Work / "one/small/copies/p.jpg"), std::string::npos) << dry.Out;
  EXPECT_FALSE(std::filesystem::exists(Work / "one/small"));
  ASSERT_EQ(Run({"--beside", "--output-dir", "small/copies", Work / "one/p.jpg"}).ExitCode, 0);
  EXPECT_EQ(StoredSize(Work / "one/small/copies/p.jpg"), std::make_pair(64, 48));
}

// A folder that cannot be made (a file of that name) fails its own pictures only; the
// next run finds the copies there and leaves them.
TEST_F(BesideOptionTest, FolderThatCannotBeMadeFailsOnlyItsPictures) {
  std::filesystem::create_directories(Work / "blocked");
  std::filesystem::create_directories(Work / "free");
  WriteText(Work / "blocked/Resized", "a file");
  MakePicture(Work / "blocked/p.jpg", 120, 90);
  MakePicture(Work / "free/p.jpg", 120, 90);
  const auto result = Run({"--beside", Work / "blocked/p.jpg", Work / "free/p.jpg"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Err.rfind(Work / "blocked/p.jpg" + ": Cannot create folder \"" + Work / "blocked/Resized/\". Not a directory", 0), 0u)
      << result.Err;
  EXPECT_EQ(StoredSize(Work / "free/Resized/p.jpg"), std::make_pair(64, 48));
  const auto again = Run({"--beside", Work / "free/p.jpg"});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Err.find("exists already"), std::string::npos) << again.Err;
}

// The folder's name in the user's language, from the catalogue.
TEST_F(BesideOptionTest, FolderNamedInTheUsersLanguage) {
  MakePicture(Work / "p.jpg", 120, 90);
  const TScopedEnv locale("LC_ALL", "C.UTF-8");
  const TScopedEnv language("LANGUAGE", "de");
  const auto result = Run({"--beside", Work / "p.jpg"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_TRUE(std::filesystem::exists(Work / "Verkleinert/p.jpg")) ;
}

struct TBesideUsageCase {
  std::string Name;
  TArguments Arguments;
  std::string Message;  // what standard error starts with
};

class BesideUsageTest : public BesideOptionTest, public ::testing::WithParamInterface<TBesideUsageCase> {};

TEST_P(BesideUsageTest, RefusedWithExitTwo) {
  MakePicture(Work / "p.jpg", 120, 90);
  TArguments arguments = GetParam().Arguments;
  arguments.insert(arguments.begin(), "--no-settings");
  arguments.push_back(Work / "p.jpg");
  const auto result = clitest::TBatchProcess(arguments, "", Config.Path()).Wait();
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Err.rfind("quorvel-batch: " + GetParam().Message, 0), 0u) << result.Err;
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"p.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BesideUsageTest,
    ::testing::Values(TBesideUsageCase{"AbsoluteOutputDir", {"--size", "small", "--beside", "--output-dir", "/tmp/x"},
                                       "--beside: the folder beside each file needs a relative --output-dir"},
                      TBesideUsageCase{"WithBackup", {"--size", "small", "--beside", "--backup"}, "--backup and --beside exclude each other"},
                      TBesideUsageCase{"WithRestore", {"--beside", "--restore"}, "--beside excludes --restore"}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
