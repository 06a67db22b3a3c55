// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What enters and leaves the image list: drops merged ahead of the earlier entries
// that still exist, and "Remove from List".

#include <gtest/gtest.h>

#include <QListWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "BatchRules.h"
#include "Menus.h"
#include "DropTarget.h"
#include "ShellApi.h"
#include "mdDrop.h"

namespace {

using apptest::TAppTest;

class ImageListTest : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    StartApp();
    ShowAndActivate();
  }

  std::string File(const std::string& name) {
    const std::string path = Work / name;
    WriteText(path, "x");
    return path;
  }

  // A drop that lists paths in this order, as the desktop delivers it.
  void Drop(const std::vector<std::string>& paths) {
    ASSERT_TRUE(DeliverFileDrop(Form1->ListBox1->Handle(), paths, TPoint{3, 4}));
    ProcessEvents();
  }

  void SetEntries(const std::vector<std::string>& entries) {
    Form1->ListBox1->Items().Clear();
    for (const std::string& entry : entries) Form1->ListBox1->Items().Add(entry);
  }

  static int ShownRows() { return static_cast<QListWidget*>(PeerWidget(Form1->ListBox1))->count(); }
};

TEST_F(ImageListTest, DropOnAnEmptyListListsTheFilesInReverse) {
  Drop({File("P.jpg"), File("Q.jpg"), File("R.jpg")});
  EXPECT_EQ(Entries(), (std::vector<std::string>{Work / "R.jpg", Work / "Q.jpg", Work / "P.jpg"}));
  EXPECT_EQ(Form1->Edit5->Text(), "3 image(s) ready.");
  EXPECT_EQ(ShownRows(), 3);
}

// K and M still exist, L was deleted since it was listed; the drop of S, T comes first.
TEST_F(ImageListTest, DroppedFilesComeFirstThenEarlierEntriesThatStillExist) {
  const std::string k = File("K.jpg"), l = File("L.jpg"), m = File("M.jpg");
  SetEntries({k, l, m});
  std::filesystem::remove(l);
  Form1->ListBox1->SetItemIndex(2);
  Drop({File("S.jpg"), File("T.jpg")});
  EXPECT_EQ(Entries(), (std::vector<std::string>{Work / "T.jpg", Work / "S.jpg", k, m}));
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), -1) << "no entry is selected after a merge";
  EXPECT_EQ(Form1->Edit5->Text(), "4 image(s) ready.");
}

TEST_F(ImageListTest, FoldersAndDuplicatesFollowTheMergeRules) {
  const std::string a = File("a.jpg");
  const std::string folder = Work / "album.jpg";
  std::filesystem::create_directory(folder);
  Drop({a, folder});
  EXPECT_EQ(Entries(), (std::vector<std::string>{folder, a})) << "dropped paths are not tested";
  Drop({a});
  EXPECT_EQ(Entries(), (std::vector<std::string>{a, a})) << "the folder goes, the file stands twice";
}

TEST_F(ImageListTest, AnEmptyDropMergesThePreviousDropAgain) {
  const std::string a = File("a.jpg");
  Drop({a});
  Drop({});
  EXPECT_EQ(Entries(), (std::vector<std::string>{a, a}));
}

TEST_F(ImageListTest, CommandLineEntriesThatNameNoFileStayUntilTheNextDrop) {
  SetEntries({Work / "missing.jpg", "bare-name"});
  const std::string a = File("a.jpg");
  Drop({a});
  EXPECT_EQ(Entries(), (std::vector<std::string>{a}));
}

// Paths are never cut short, whatever their length.
TEST_F(ImageListTest, LongPathSurvivesADropWhole) {
  std::string folder = Work.Path();
  while (folder.size() < 300) {
    folder += "/" + std::string(60, 'd');
    std::filesystem::create_directory(folder);
  }
  const std::string path = folder + "/photo.jpg";
  WriteText(path, "x");
  Drop({path});
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0], path);
}

class RemovalTest : public ImageListTest, public ::testing::WithParamInterface<apptest::TRemovalCase> {};

// "Remove from List" takes the selected entry only; the count follows and nothing is
// selected after it. (The Delete key, and where a reader's place goes: ScreenReaderTest.)
TEST_P(RemovalTest, RemoveFromListTakesTheSelectedEntryOnly) {
  SetEntries({"a.jpg", "b.jpg", "c.jpg"});
  Form1->ListBox1->SetItemIndex(GetParam().Selected);
  Form1->Delete1->Click();
  EXPECT_EQ(Entries(), GetParam().Left);
  EXPECT_EQ(Form1->Edit5->Text(), CountText(static_cast<int>(GetParam().Left.size())));
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), -1);
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), GetParam().Current);
}

INSTANTIATE_TEST_SUITE_P(Positions, RemovalTest, ::testing::ValuesIn(apptest::RemovalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ImageListTest, RemoveFromListWithNothingSelectedRemovesNothing) {
  SetEntries({"a.jpg", "b.jpg", "c.jpg"});
  Form1->ListBox1->SetItemIndex(-1);
  Form1->Delete1->Click();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(Form1->Edit5->Text(), CountText(3));
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), -1);
}

TEST_F(ImageListTest, RemovingTheOnlyEntryShowsZero) {
  SetEntries({"only"});
  Form1->ListBox1->SetItemIndex(0);
  Form1->Delete1->Click();
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Form1->Edit5->Text(), "0 image(s) ready.");
}

// The selection stays on its entry when an entry before it goes.
TEST_F(ImageListTest, SelectionFollowsItsEntry) {
  SetEntries({"a", "b", "c"});
  Form1->ListBox1->SetItemIndex(2);
  Form1->ListBox1->Items().Delete(0);
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), 1);
  Form1->ListBox1->Items().Insert(0, "z");
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), 2);
  Form1->ListBox1->Items().Add("d");
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), 2);
}

// The focus mark follows its entry as the selection does; where its entry goes, it
// stays at the place, on the entry that follows or, at the end, on the new last one.
TEST_F(ImageListTest, FocusMarkFollowsItsEntryAndKeepsTheRemovedOnesPlace) {
  SetEntries({"a", "b", "c", "d"});
  Form1->ListBox1->SetItemIndex(2);
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), 2);
  Form1->ListBox1->Items().Delete(0);
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), 1) << "on c still";
  Form1->ListBox1->Items().Insert(0, "z");
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), 2) << "on c still";
  Form1->ListBox1->Items().Delete(3);
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), 2) << "an entry after it went";
  Form1->ListBox1->Items().Delete(2);
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), -1);
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), 1) << "c went at the end: on the new last one";
  Form1->ListBox1->SetItemIndex(-1);
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), 1) << "unselecting keeps the mark";
  Form1->ListBox1->Items().Clear();
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), -1);
}

// During a run the list keeps still: the list takes no drag and no entry is removed,
// so each listed file is processed once.
TEST_F(ImageListTest, DuringARunDragsAreRefusedAndRemovalDoesNothing) {
  const std::string a = File("a.txt"), b = File("b.txt");
  SetEntries({a, b});
  Form1->ListBox1->SetItemIndex(0);
  std::vector<bool> blocked;
  std::vector<std::vector<std::string>> entriesSeen;
  OnStatus = [&](const std::string& text) {
    if (text.rfind("Working on image", 0) != 0) return;
    blocked.push_back(!TakesFileDrags(*Form1->ListBox1));
    Form1->Delete1->Click();
    entriesSeen.push_back(Entries());
  };
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(blocked, (std::vector<bool>{true, true}));
  EXPECT_EQ(entriesSeen, (std::vector<std::vector<std::string>>{{a, b}, {a, b}}));
  EXPECT_TRUE(TakesFileDrags(*Form1->ListBox1)) << "drags are taken again after the run";
  EXPECT_TRUE(Entries().empty()) << "the run ends by emptying the list";
}

}  // namespace
