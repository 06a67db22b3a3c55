// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FaceMemo.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "FileUtils.h"
#include "SafeWrite.h"
#include "TestFiles.h"

namespace {

struct TMemoCase {
  std::string Name;
  std::function<void(const TTempFolder&)> Change;
  bool Believed;
};

std::ostream& operator<<(std::ostream& out, const TMemoCase& c) { return out << c.Name; }

class FaceMemoTest : public ::testing::TestWithParam<TMemoCase> {};

// The memo is believed while everything it watches, present or absent, and the
// environment are as they were when it was written; any change makes it unknown.
TEST_P(FaceMemoTest, BelievedOnlyWhileWhatItRestsOnIsUnchanged) {
  const TMemoCase& c = GetParam();
  TTempFolder folder;
  WriteText(folder / "fonts.conf", "configuration");
  WriteText(folder / "face.ttf", "face");
  const std::string path = folder / "cache/quorvel/caption-faces";
  TFaceMemo memo;
  memo.Faces["Terminal"] = TFaceLocation{folder / "face.ttf", 2, "Terminus (TTF)"};
  memo.Watched = {folder / "fonts.conf", folder / "face.ttf", folder / "not-yet"};
  WriteFaceMemo(path, memo);
  c.Change(folder);
  const std::map<std::string, TFaceLocation> faces = ReadFaceMemo(path);
  unsetenv("FC_LANG");
  if (!c.Believed) {
    EXPECT_TRUE(faces.empty());
    return;
  }
  ASSERT_EQ(faces.size(), 1u);
  const TFaceLocation& face = faces.at("Terminal");
  EXPECT_EQ(face.File, folder / "face.ttf");
  EXPECT_EQ(face.Index, 2);
  EXPECT_EQ(face.Family, "Terminus (TTF)");
}

void Touch(const std::string& path) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FaceMemoTest,
    ::testing::Values(
        TMemoCase{"Unchanged", [](const TTempFolder&) {}, true},
        TMemoCase{"ConfigurationTouched", [](const TTempFolder& f) { Touch(f / "fonts.conf"); }, false},
        TMemoCase{"ConfigurationRewritten", [](const TTempFolder& f) { WriteText(f / "fonts.conf", "other one"); },
                  false},
        TMemoCase{"FaceRemoved", [](const TTempFolder& f) { std::remove((f / "face.ttf").c_str()); }, false},
        TMemoCase{"AbsentPathMade", [](const TTempFolder& f) { WriteText(f / "not-yet", "user fonts"); }, false},
        TMemoCase{"LanguageSet", [](const TTempFolder&) { setenv("FC_LANG", "ja", 1); }, false},
        TMemoCase{"OtherFormat",
                  [](const TTempFolder& f) { WriteText(f / "cache/quorvel/caption-faces", "quorvel caption faces 0\n"); },
                  false},
        TMemoCase{"NoFile", [](const TTempFolder& f) { std::remove((f / "cache/quorvel/caption-faces").c_str()); },
                  false}),
    [](const auto& info) { return info.param.Name; });

// A name that a line of the memo cannot hold is not written at all.
TEST(FaceMemo, NameWithALineBreakIsNotWritten) {
  TTempFolder folder;
  TFaceMemo memo;
  memo.Faces["Term\ninal"] = TFaceLocation{"/a.ttf", 0, "A"};
  WriteFaceMemo(folder / "memo", memo);
  EXPECT_FALSE(FileExists(folder / "memo"));
}

// A font installed while the configuration loaded may be missing from the answers: a
// memo whose watched folder changed since the loading began is not written, so that
// the next process looks again.
TEST(FaceMemo, FolderChangedWhileLoadingIsNotRecordedAsSeen) {
  TTempFolder folder;
  std::filesystem::create_directory(folder / "fonts");
  TFaceMemo memo;
  memo.Faces["Terminus"] = TFaceLocation{folder / "fonts/a.ttf", 0, "A"};
  memo.Watched = {folder / "fonts"};
  clock_gettime(CLOCK_REALTIME, &memo.DrawnAt);
  WriteText(folder / "fonts/new.ttf", "installed meanwhile");
  WriteFaceMemo(folder / "memo", memo);
  EXPECT_FALSE(FileExists(folder / "memo"));
  memo.DrawnAt = timespec{};
  WriteFaceMemo(folder / "memo", memo);
  EXPECT_TRUE(FileExists(folder / "memo")) << "unchanged since: written";
}

}  // namespace
