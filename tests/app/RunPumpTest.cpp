// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A run at its real pace, 100000 pump passes per entry, most of which return at once:
// what reaches the window's thread while the run pumps is still handled before the next
// file. Events come through the window system's dispatcher (a due timer), not by a
// direct call, so a pump that never asked the dispatcher would miss them.

#include <QTimer>

#include "AppTestSupport.h"
#include "ShellApi.h"

namespace {

using apptest::CorpusPicture;
using apptest::TAppTest;
using TTexts = std::vector<std::string>;

class RunPumpTest : public TAppTest {
protected:
  void StartWithEntries(const TTexts& entries) {
    StartApp(entries);
    ShowAndActivate();
    Form1->PumpPasses = 100000;
    StatusTexts.clear();
  }

  std::string Picture(const std::string& name) {
    CopyWritable(CorpusPicture, Work / name);
    return Work / name;
  }

  // Runs the action through the dispatcher, as soon as the pump asks it.
  static void WhenDispatched(std::function<void()> action) {
    QTimer::singleShot(0, FormWidget(), [action = std::move(action)] { RunEventHandler(action); });
  }
};

// A drop that arrives while the run pumps before its first file is merged there: the
// count text shows, and the run reads the merged list from its second position on.
TEST_F(RunPumpTest, DropDuringTheRunMergesIntoTheList) {
  const std::string a = Work / "a.txt", b = Work / "b.txt", c = Work / "c.txt";
  for (const std::string& path : {a, b, c}) WriteText(path, "x");
  StartWithEntries({a, b});
  TTexts entriesAtSecond;
  OnStatus = [&](const std::string& text) {
    if (text == "Working on image 1 of 2") {
      WhenDispatched([&] { DeliverFileDrop(Form1->ListBox1->Handle(), {c}, TPoint{3, 4}); });
    }
    if (text.rfind("Working on image 2", 0) == 0) entriesAtSecond = Entries();
  };
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(StatusTexts, (TTexts{"Working on image 1 of 2", "3 image(s) ready.", "Working on image 2 of 3", "Done."}));
  EXPECT_EQ(entriesAtSecond, (TTexts{c, a, b}));
}

// A click on "Resize Images" while the run pumps before its first file runs its
// handler (the size buttons come on) before the files are worked on.
TEST_F(RunPumpTest, CheckBoxClickDuringTheRunRunsItsHandler) {
  const std::string first = Picture("1.jpg"), second = Picture("2.jpg");
  StartWithEntries({first, second});
  Form1->RadioButton1->SetChecked(true);
  ASSERT_FALSE(Form1->RadioButton1->Enabled());
  bool enabledAtSecond = false;
  OnStatus = [&](const std::string& text) {
    if (text == "Working on image 1 of 2") WhenDispatched([] { UserClick(Form1->CheckBox4); });
    if (text == "Working on image 2 of 2") enabledAtSecond = Form1->RadioButton1->Enabled();
  };
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_TRUE(enabledAtSecond);
  for (const std::string& picture : {first, second}) EXPECT_NE(ReadText(picture), ReadText(CorpusPicture)) << picture;
}

// "Exit" clicked while the run pumps, under the program's own message loop: the run
// finishes every entry, shows "Done." and saves the settings; then the loop ends.
TEST_F(RunPumpTest, ExitDuringTheRunLetsItFinishThenTheLoopEnds) {
  const std::string a = Work / "a.txt", b = Work / "b.txt";
  for (const std::string& path : {a, b}) WriteText(path, "x");
  StartApp({a, b});
  Form1->PumpPasses = 100000;
  std::vector<bool> terminatedAt;
  OnStatus = [&](const std::string& text) {
    if (text == "2 image(s) ready.") WhenDispatched([] { UserClick(Form1->BitBtn1); });
    if (text.rfind("Working on image", 0) == 0 || text == "Done.") terminatedAt.push_back(Application->Terminated());
    if (text == "Working on image 1 of 2") WhenDispatched([] { UserClick(Form1->BitBtn2); });
  };
  ASSERT_TRUE(RunUntilEnded());
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(StatusTexts, (TTexts{"2 image(s) ready.", "Working on image 1 of 2", "Working on image 2 of 2", "Done."}));
  EXPECT_EQ(terminatedAt, (std::vector<bool>{false, true, true})) << "Exit was handled in the first file's pump";
  EXPECT_TRUE(apptest::Exists(SettingsPath()));
}

}  // namespace
