// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch over a photo library's tree: what --recursive walks and leaves alone,
// where --output-dir puts the results, what --json reports, and which thumbnails of the
// freedesktop cache go. Each case runs the program on a small tree made here, from the
// tree's parent folder, so that the paths it reports are "Lib/...".

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "CliTestSupport.h"

namespace {

using clitest::RunBatch;
using TArguments = std::vector<std::string>;

// A name that is not UTF-8 (Latin-1 "café").
const std::string Latin1Name = "caf\xE9.jpg";

// The tree: pictures at two depths, a letter-case twin, a name that is not UTF-8, a link
// to a picture, a link to a folder outside and one back up to the tree (a loop), and
// what the walk leaves alone: dot files and folders, backups, a text file.
void MakeLibrary(const TTempFolder& work) {
  for (const char* folder : {"Lib", "Lib/2024", "Lib/2024/Holiday", "Lib/.cache", "Other"}) {
    std::filesystem::create_directory(work / folder);
  }
  for (const std::string& name : std::vector<std::string>{"Lib/a.jpg", "Lib/b.JPG", "Lib/2024/Holiday/x.jpg", "Lib/2024/Holiday/X.jpg",
                                 "Lib/" + Latin1Name, "Lib/.hidden.jpg", "Lib/.cache/h.jpg", "Lib/orig-a.jpg",
                                 "Lib/orig-a.~1~.jpg", "Other/o.jpg"}) {
    MakePicture(work / name, 64, 48);
  }
  WriteText(work / "Lib/notes.txt", "not a picture");
  std::filesystem::create_symlink("a.jpg", work / "Lib/link.jpg");
  std::filesystem::create_symlink("../../Other", work / "Lib/2024/elsewhere");
  std::filesystem::create_symlink("..", work / "Lib/2024/up");
  ASSERT_EQ(chmod((work / "Lib/2024").c_str(), 0750), 0);
  ASSERT_EQ(chmod((work / "Lib/2024/Holiday").c_str(), 0555), 0);
}

struct TReported {
  std::string Input;
  std::string Outcome;
  std::string Output;  // "" for null
};

bool operator==(const TReported& a, const TReported& b) {
  return a.Input == b.Input && a.Outcome == b.Outcome && a.Output == b.Output;
}
std::ostream& operator<<(std::ostream& out, const TReported& r) {
  return out << r.Input << " " << r.Outcome << " -> " << r.Output;
}

std::string Unbase64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  bytes.resize(static_cast<size_t>(size) - std::count(text.begin(), text.end(), '='));
  return bytes;
}

// The exact bytes of a text field: its base64 twin where the text was not UTF-8.
std::string Field(const nlohmann::json& object, const std::string& name) {
  if (object.contains(name + "_base64")) return Unbase64(object[name + "_base64"].get<std::string>());
  return object[name].is_null() ? std::string() : object[name].get<std::string>();
}

// Each line of --json, which must be one whole object.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

std::vector<TReported> Reported(const std::vector<nlohmann::json>& lines) {
  std::vector<TReported> reported;
  for (const nlohmann::json& line : lines) {
    reported.push_back({Field(line, "input"), line["outcome"].get<std::string>(), Field(line, "output")});
  }
  return reported;
}

struct TWalkCase {
  std::string Name;
  TArguments Arguments;  // "OUT" stands for the output folder's path
  std::string Input;     // standard input
  std::vector<TReported> Expected;  // in the walk's order (one worker)
  int ExitCode = 0;
  std::string ErrHas;
};
std::ostream& operator<<(std::ostream& out, const TWalkCase& c) { return out << c.Name; }

const std::string Twin = "/2024/Holiday/x.jpg\" is the result of \"Lib/2024/Holiday/X.jpg\" in this run";

class FolderWalkTest : public ::testing::TestWithParam<TWalkCase> {
protected:
  void SetUp() override { MakeLibrary(Work); }
  void TearDown() override { chmod((Work / "Lib/2024/Holiday").c_str(), 0755); }

  clitest::TProcessResult Run(TArguments arguments, const std::string& input = "") {
    arguments.insert(arguments.begin(), {"--no-settings", "-j", "1", "--json"});
    return RunBatch(arguments, input, Config.Path(), Work.Path());
  }

  TTempFolder Config;
  TTempFolder Work;
};

// Runs each case and compares what --json reports, entry by entry, in the walk's order.
TEST_P(FolderWalkTest, ReportsWhatTheWalkFinds) {
  TArguments arguments = GetParam().Arguments;
  for (std::string& argument : arguments) {
    if (argument.rfind("OUT", 0) == 0) argument = Work / argument;
  }
  const auto result = Run(arguments, GetParam().Input);
  EXPECT_EQ(result.ExitCode, GetParam().ExitCode) << result.Err;
  std::vector<TReported> expected = GetParam().Expected;
  for (TReported& entry : expected) {
    if (entry.Output.rfind("OUT", 0) == 0) entry.Output = Work / entry.Output;
  }
  EXPECT_EQ(Reported(JsonLines(result.Out)), expected) << result.Out;
  EXPECT_NE(result.Err.find(GetParam().ErrHas), std::string::npos) << result.Err;
  // The walk never touched what it leaves alone.
  for (const char* name : {"Lib/.hidden.jpg", "Lib/.cache/h.jpg", "Lib/orig-a.jpg", "Lib/orig-a.~1~.jpg"}) {
    EXPECT_EQ(StoredSize(Work / name), std::make_pair(64, 48)) << name;
  }
}

const std::vector<TReported> WholeTree = {
    {"Lib/2024/Holiday/X.jpg", "done", "Lib/2024/Holiday/X.jpg"},
    {"Lib/2024/Holiday/x.jpg", "done", "Lib/2024/Holiday/x.jpg"},
    {"Lib/2024/elsewhere", "skipped", ""},
    {"Lib/2024/up", "skipped", ""},
    {"Lib/a.jpg", "done", "Lib/a.jpg"},
    {"Lib/b.JPG", "done", "Lib/b.JPG"},
    {"Lib/" + Latin1Name, "done", "Lib/" + Latin1Name},
    {"Lib/link.jpg", "done", "Lib/link.jpg"},
};

std::vector<TReported> Mirrored(const std::string& under) {
  return {
      {"Lib/2024/Holiday/X.jpg", "done", "OUT/" + under + "2024/Holiday/X.jpg"},
      {"Lib/2024/Holiday/x.jpg", "failed", ""},
      {"Lib/2024/elsewhere", "skipped", ""},
      {"Lib/2024/up", "skipped", ""},
      {"Lib/a.jpg", "done", "OUT/" + under + "a.jpg"},
      {"Lib/b.JPG", "done", "OUT/" + under + "b.JPG"},
      {"Lib/" + Latin1Name, "done", "OUT/" + under + Latin1Name},
      {"Lib/link.jpg", "done", "OUT/" + under + "link.jpg"},
  };
}

std::vector<TReported> Followed() {
  std::vector<TReported> entries = WholeTree;
  entries[2] = {"Lib/2024/elsewhere/o.jpg", "done", "Lib/2024/elsewhere/o.jpg"};
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderWalkTest,
    ::testing::Values(
        TWalkCase{"FolderWithoutRecursiveIsSkipped", {"--size", "32x24", "Lib"}, "",
                  {{"Lib", "skipped", ""}}, 0, "quorvel-batch: Lib: a folder; --recursive walks it\n"},
        TWalkCase{"RecursiveWalksDepthFirstInByteOrder", {"-r", "--size", "32x24", "Lib"}, "", WholeTree, 0,
                  "Lib/2024/elsewhere: a link to a folder, followed only with --follow-links\n"},
        TWalkCase{"FolderFromFilesFrom", {"-r", "--size", "32x24", "--files-from", "-"}, "Lib\n", WholeTree, 0, ""},
        TWalkCase{"FollowLinksWalksOnceAndReportsTheLoop", {"-r", "--follow-links", "--size", "32x24", "Lib"}, "",
                  Followed(), 0, "Lib/2024/up: a link back to the folder \"Lib\" above it; not walked again\n"},
        TWalkCase{"OutputDirMirrorsTheFolderByName", {"-r", "--size", "32x24", "--output-dir", "OUT", "Lib"}, "",
                  Mirrored("Lib/"), 1, Twin},
        TWalkCase{"OutputDirTakesTheContentsAfterASlash", {"-r", "--size", "32x24", "--output-dir", "OUT", "Lib/"},
                  "", Mirrored(""), 1, Twin},
        TWalkCase{"DryRunPlansTheSameEntries", {"-r", "-n", "--size", "32x24", "Lib"}, "",
                  [] {
                    std::vector<TReported> planned = WholeTree;
                    for (TReported& entry : planned) {
                      if (entry.Outcome == "done") entry.Outcome = "planned";
                    }
                    return planned;
                  }(),
                  0, ""}),
    [](const auto& info) { return info.param.Name; });

// A folder's results are in the mirrored folder, which has the source folder's
// permission bits (a read-only one too, once the run is over); the sources are only read.
TEST_F(FolderWalkTest, MirroredFoldersKeepTheirPermissionBits) {
  const auto result = Run({"-r", "--size", "32x24", "--output-dir", Work / "out", "Lib"});
  EXPECT_EQ(result.ExitCode, 1) << result.Err;  // the letter-case twin
  struct stat st;
  ASSERT_EQ(stat((Work / "out/Lib/2024").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_EQ(stat((Work / "out/Lib/2024/Holiday").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
  EXPECT_EQ(StoredSize(Work / "out/Lib/2024/Holiday/X.jpg"), std::make_pair(32, 24));
  EXPECT_EQ(StoredSize(Work / "Lib/a.jpg"), std::make_pair(64, 48));
  EXPECT_FALSE(std::filesystem::exists(Work / "out/Lib/notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(Work / "out/Lib/orig-a.jpg"));
  chmod((Work / "out/Lib/2024/Holiday").c_str(), 0755);
}

// The output folder inside the tree is not walked: a picture already there stays out
// of the run, and the results written meanwhile are not taken as sources.
TEST_F(FolderWalkTest, OutputDirInsideTheTreeIsLeftAlone) {
  std::filesystem::create_directory(Work / "Lib/out");
  MakePicture(Work / "Lib/out/old.jpg", 64, 48);
  const auto result = Run({"-r", "--size", "32x24", "--output-dir", "Lib/out", "Lib/"});
  for (const TReported& entry : Reported(JsonLines(result.Out))) {
    EXPECT_NE(entry.Input.rfind("Lib/out/", 0), 0u) << entry;
  }
  EXPECT_EQ(StoredSize(Work / "Lib/out/old.jpg"), std::make_pair(64, 48));
  EXPECT_EQ(StoredSize(Work / "Lib/out/a.jpg"), std::make_pair(32, 24));
  EXPECT_EQ(StoredSize(Work / "Lib/out/2024/Holiday/X.jpg"), std::make_pair(32, 24));
  chmod((Work / "Lib/out/2024/Holiday").c_str(), 0755);
}

// A folder that cannot be read fails on its own (exit 1) and the walk goes on. Root
// reads every folder, so the program runs without privileges.
TEST_F(FolderWalkTest, UnreadableFolderFailsAndTheWalkGoesOn) {
  std::filesystem::create_directory(Work / "Lib/locked");
  MakePicture(Work / "Lib/locked/l.jpg", 64, 48);
  const std::string out = Work / "out";
  std::filesystem::create_directory(out);
  ASSERT_EQ(chmod(Work.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(out.c_str(), 0777), 0);
  ASSERT_EQ(chmod((Work / "Lib/locked").c_str(), 0700), 0);
  const int status = RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    const auto result = RunBatch({"--no-settings", "-j", "1", "--json", "-r", "--size", "32x24", "--output-dir", out,
                                  "Lib/"},
                                 "", Config.Path(), Work.Path());
    if (result.ExitCode != 1) return 4;
    if (result.Err.find("Lib/locked: Cannot open folder \"Lib/locked\". Permission denied.\n") == std::string::npos) {
      return 5;
    }
    const std::vector<TReported> reported = Reported(JsonLines(result.Out));
    const bool lockedFailed =
        std::count(reported.begin(), reported.end(), TReported{"Lib/locked", "failed", ""}) == 1;
    const bool goesOn =
        std::count(reported.begin(), reported.end(), TReported{"Lib/link.jpg", "done", out + "/link.jpg"}) == 1;
    return lockedFailed && goesOn ? 0 : 6;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --json's numbers and paths: sizes before and after, bytes, the backup made, and the
// exact bytes of a name that is not UTF-8 in its base64 twin.
TEST_F(FolderWalkTest, JsonGivesSizesBytesAndExactNames) {
  const auto result = Run({"-r", "--backup", "--size", "32x24", "Lib/" + Latin1Name});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const std::vector<nlohmann::json> lines = JsonLines(result.Out);
  ASSERT_EQ(lines.size(), 1u) << result.Out;
  const nlohmann::json& line = lines.front();
  EXPECT_EQ(Field(line, "input"), "Lib/" + Latin1Name);
  EXPECT_EQ(line["input"], "Lib/caf\xEF\xBF\xBD.jpg");
  EXPECT_EQ(Field(line, "backup"), "Lib/orig-" + Latin1Name);
  EXPECT_EQ(line["outcome"], "done");
  EXPECT_EQ(line["width_before"], 64);
  EXPECT_EQ(line["height_before"], 48);
  EXPECT_EQ(line["width_after"], 32);
  EXPECT_EQ(line["height_after"], 24);
  EXPECT_EQ(line["bytes_before"], std::filesystem::file_size(Work / ("Lib/orig-" + Latin1Name)));
  EXPECT_EQ(line["bytes_after"], std::filesystem::file_size(Work / ("Lib/" + Latin1Name)));
  EXPECT_TRUE(line["milliseconds"].is_number_integer());
  EXPECT_EQ(result.Err.find('{'), std::string::npos) << "nothing of it on standard error";
}

// Ctrl-C during a walk: the walk stops with the run, and what --json wrote is whole
// lines, one per entry that ended, as many done as the summary counts.
TEST(FolderWalkInterruptTest, JsonStaysWholeLinesWhenInterrupted) {
  TTempFolder config, work;
  std::filesystem::create_directories(work / "Lib/a");
  std::filesystem::create_directories(work / "Lib/b");
  std::vector<std::string> files;
  for (int i = 0; i < 24; ++i) {
    files.push_back(work / ((i % 2 ? "Lib/a/p" : "Lib/b/p") + std::to_string(i) + ".jpg"));
    MakePicture(files.back(), 1600, 1200, i);
  }
  clitest::TBatchProcess process({"--no-settings", "-j", "2", "-r", "--json", "--size", "800x600", "--caption", "Hi",
                                  work / "Lib"},
                                 "", config.Path());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto changed = [&] {
    return std::count_if(files.begin(), files.end(), [](const std::string& f) { return StoredSize(f).first != 1600; });
  };
  while (std::chrono::steady_clock::now() < deadline && changed() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  process.Signal(SIGINT);
  const auto result = process.Wait();
  EXPECT_EQ(result.ExitCode, 130) << result.Err;
  ASSERT_FALSE(result.Out.empty());
  EXPECT_EQ(result.Out.back(), '\n');
  const std::vector<TReported> reported = Reported(JsonLines(result.Out));
  std::set<std::string> inputs;
  size_t done = 0;
  for (const TReported& entry : reported) {
    EXPECT_TRUE(inputs.insert(entry.Input).second) << entry;
    done += entry.Outcome == "done";
  }
  EXPECT_LT(reported.size(), files.size()) << "the run stopped early";
  EXPECT_EQ(static_cast<long>(done), changed());
  EXPECT_NE(result.Err.find("quorvel-batch: " + std::to_string(done) + " done,"), std::string::npos) << result.Err;
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// --keep-time gives the rewritten picture its times back, as touch -r would; with or
// without it, the picture's thumbnails in every size folder and in fail/ are removed
// (under its name with a space escaped as a file manager escapes it), and another
// file's stay. A restore removes them too.
struct TTimeCase {
  std::string Name;
  TArguments Arguments;
  bool KeepsTime;
};
std::ostream& operator<<(std::ostream& out, const TTimeCase& c) { return out << c.Name; }

class KeepTimeTest : public ::testing::TestWithParam<TTimeCase> {};

TEST_P(KeepTimeTest, TimesAndThumbnails) {
  TTempFolder config, work, cache;
  const TScopedEnv cacheHome("XDG_CACHE_HOME", cache.Path());
  std::filesystem::create_directory(work / "Lib");
  const std::string photo = work / "Lib/my photo.jpg";
  const std::string other = work / "Lib/other.jpg";
  MakePicture(photo, 64, 48);
  MakePicture(other, 64, 48);
  const timespec old[2] = {{1000000000, 5}, {1100000000, 7}};
  ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), old, 0), 0);
  const std::string mine = Md5Hex("file://" + work.Path() + "/Lib/my%20photo.jpg") + ".png";
  const std::string theirs = Md5Hex("file://" + other) + ".png";
  const std::vector<std::string> folders = {"thumbnails/normal", "thumbnails/large", "thumbnails/x-large",
                                            "thumbnails/fail/gnome-thumbnail-factory"};
  for (const std::string& folder : folders) {
    std::filesystem::create_directories(cache / folder);
    WriteText(cache / folder + "/" + mine, "png");
    WriteText(cache / folder + "/" + theirs, "png");
  }
  TArguments arguments = {"--no-settings"};
  arguments.insert(arguments.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
  arguments.push_back(photo);
  if (std::count(arguments.begin(), arguments.end(), "--restore")) {
    ASSERT_EQ(RunBatch({"--no-settings", "--backup", "--size", "32x24", photo}, "", config.Path()).ExitCode, 0);
    for (const std::string& folder : folders) WriteText(cache / folder + "/" + mine, "png");
  }
  const auto result = RunBatch(arguments, "", config.Path());
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  struct stat st;
  ASSERT_EQ(stat(photo.c_str(), &st), 0);
  if (GetParam().KeepsTime) {
    EXPECT_EQ(st.st_mtim.tv_sec, old[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, old[1].tv_nsec);
    if (!std::count(arguments.begin(), arguments.end(), "--restore")) {
      EXPECT_EQ(st.st_atim.tv_sec, old[0].tv_sec);
    }
  } else {
    EXPECT_GT(st.st_mtim.tv_sec, old[1].tv_sec + 100);
  }
  for (const std::string& folder : folders) {
    EXPECT_FALSE(std::filesystem::exists(cache / folder + "/" + mine)) << folder;
    EXPECT_TRUE(std::filesystem::exists(cache / folder + "/" + theirs)) << folder;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepTimeTest,
                         ::testing::Values(TTimeCase{"KeepTime", {"--keep-time", "--size", "32x24"}, true},
                                           TTimeCase{"WithoutKeepTime", {"--size", "32x24"}, false},
                                           TTimeCase{"Restore", {"--restore"}, true}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
