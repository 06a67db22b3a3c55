// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// "GO!" with the files after the current one made ahead of their turn: what the user
// sees and the bytes on disk are those of a run one file after the other, whatever was
// made ahead: a tick changed during the run, a file that fails, Exit, a file that
// another program changed after its work was made.

#include "AppTestSupport.h"
#include "FileStep.h"
#include "WorkAhead.h"

namespace {

using apptest::Exists;
using apptest::TAppTest;
using TTexts = std::vector<std::string>;

class RunAheadTest : public TAppTest {
protected:
  void StartWithEntries(const TTexts& entries) {
    StartApp(entries);
    ShowAndActivate();
    Form1->AheadWorkers = 2;
    StatusTexts.clear();
  }

  // Medium size and the caption "Ahead", the backup off.
  static void TickResizeAndCaption() {
    Form1->CheckBox4->SetChecked(true);
    Form1->RadioButton2->SetChecked(true);
    Form1->CheckBox3->SetChecked(true);
    Form1->Edit2->SetText("Ahead");
  }

  // Copies of pictures that differ, named 1.jpg, 2.jpg, ...
  TTexts Pictures(int count) {
    TTexts paths;
    for (int i = 1; i <= count; ++i) {
      const std::string name = std::to_string(i) + ".jpg";
      MakePicture(Originals / name, 400, 300, i);
      CopyWritable(Originals / name, Work / name);
      paths.push_back(Work / name);
    }
    return paths;
  }

  // The bytes the step gives the picture at source, one file alone, in a run that
  // began with resize and caption on: sizes and font size hold for the whole run, a
  // tick changed later only takes the resize away.
  std::string Expected(const std::string& source, bool resize) {
    TRunOptions options;
    options.Resize = true;
    options.Size = TSizeChoice::Medium;
    options.Caption = true;
    options.CaptionText = "Ahead";
    TRunPlan plan = FixRunPlan(options, LocalToday(), Application->ScreenPixelsPerInch());
    plan.Resize = resize;
    const std::string copy = Reference / ExtractFileName(source);
    CopyWritable(source, copy);
    TFileStepHooks hooks;
    ProcessFile(plan, copy, nullptr, hooks);
    return ReadText(copy);
  }

  // At the status text of file `at`, waits until the run has made every later file
  // ahead (up to `last`), so that what the test does next meets work already made.
  void WaitMadeAheadAt(const std::string& at, size_t last) {
    OnStatusFirst = [at, last](const std::string& text) {
      if (text == at) Form1->RunAhead()->WaitMade(last);
    };
  }

  void SetUp() override {
    TAppTest::SetUp();
    Chain = [this](const std::string& text) {
      if (OnStatusFirst) OnStatusFirst(text);
      if (OnStatusThen) OnStatusThen(text);
    };
  }
  void Watch() { OnStatus = Chain; }

  TTempFolder Originals, Reference;
  std::function<void(const std::string&)> OnStatusFirst, OnStatusThen, Chain;
};

// A tick changed while file 2 is shown applies from file 2 on, although files 2 to 4
// were made ahead with the tick as it was.
TEST_F(RunAheadTest, TickChangedMidRunAppliesFromTheNextFile) {
  const TTexts entries = Pictures(4);
  StartWithEntries(entries);
  TickResizeAndCaption();
  WaitMadeAheadAt("Working on image 1 of 4", 3);
  OnStatusThen = [](const std::string& text) {
    if (text == "Working on image 2 of 4") UserClick(Form1->CheckBox4);
  };
  Watch();
  UserClick(Form1->BitBtn1);

  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(ReadText(entries[0]), Expected(Originals / "1.jpg", true));
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(ReadText(entries[i]), Expected(Originals / ExtractFileName(entries[i]), false)) << i;
  }
  EXPECT_EQ(StatusTexts.back(), "Done.");
  EXPECT_NE(ReadText(SettingsPath()).find("resizeimage=0\n"), std::string::npos);
}

// A file that fails in the middle stops the run there: the files after it keep their
// bytes and get no backup, although their work was made.
TEST_F(RunAheadTest, FailingFileInTheMiddleLeavesTheLaterFilesUntouched) {
  TTexts entries = Pictures(4);
  WriteText(entries[1], "this is no JPEG data");
  StartWithEntries(entries);
  TickResizeAndCaption();
  Form1->CheckBox5->SetChecked(true);
  WaitMadeAheadAt("Working on image 1 of 4", 3);
  Watch();
  UserClick(Form1->BitBtn1);

  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(StatusTexts, (TTexts{"Working on image 1 of 4", "Working on image 2 of 4"}));
  EXPECT_EQ(ReadText(entries[0]), Expected(Originals / "1.jpg", true));
  EXPECT_EQ(ReadText(entries[1]), "this is no JPEG data");
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(ReadText(entries[i]), ReadText(Originals / ExtractFileName(entries[i]))) << i;
  }
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "orig-1.jpg", "orig-2.jpg"}));
  EXPECT_EQ(Entries(), entries);
  EXPECT_FALSE(Form1->Running());
  EXPECT_EQ(Form1->RunAhead(), nullptr);
  EXPECT_FALSE(Exists(SettingsPath()));
}

// "Exit" while work is made ahead: the run still does every file in turn, shows
// "Done." and saves the settings; then the program's loop ends.
TEST_F(RunAheadTest, ExitDuringARunWithWorkMadeAhead) {
  const TTexts entries = Pictures(3);
  StartApp(entries);
  Form1->AheadWorkers = 2;
  OnStatusFirst = [](const std::string& text) {
    if (text == "3 image(s) ready.") {
      QMetaObject::invokeMethod(qApp, [] {
        TickResizeAndCaption();
        Form1->CheckBox5->SetChecked(true);
        UserClick(Form1->BitBtn1);
      }, Qt::QueuedConnection);
    }
    if (text == "Working on image 1 of 3") {
      Form1->RunAhead()->WaitMade(2);
      PostClick(Form1->BitBtn2);
    }
  };
  Watch();
  ASSERT_TRUE(RunUntilEnded());

  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(StatusTexts, (TTexts{"3 image(s) ready.", "Working on image 1 of 3", "Working on image 2 of 3",
                                 "Working on image 3 of 3", "Done."}));
  for (const std::string& path : entries) {
    EXPECT_EQ(ReadText(path), Expected(Originals / ExtractFileName(path), true)) << path;
    EXPECT_EQ(ReadText(Work / ("orig-" + ExtractFileName(path))), ReadText(Originals / ExtractFileName(path)));
  }
  EXPECT_NE(ReadText(SettingsPath()).find("backupimage=1\n"), std::string::npos);
  EXPECT_EQ(Application->ComponentCount(), 0);
}

// A picture that another program saves after its work was made ahead is processed as
// that program left it, and its backup is of that content.
TEST_F(RunAheadTest, FileChangedByAnotherProgramAfterItsWorkWasMade) {
  const TTexts entries = Pictures(3);
  StartWithEntries(entries);
  TickResizeAndCaption();
  Form1->CheckBox5->SetChecked(true);
  WaitMadeAheadAt("Working on image 2 of 3", 2);
  const std::string portrait = apptest::FixturePictures() / "orientation-portrait_1.jpg";
  OnStatusThen = [&](const std::string& text) {
    if (text == "Working on image 2 of 3") WriteText(entries[2], ReadText(portrait));
  };
  Watch();
  UserClick(Form1->BitBtn1);

  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(ReadText(entries[2]), Expected(portrait, true));
  EXPECT_EQ(StoredSize(entries[2]), std::make_pair(600, 800));
  EXPECT_EQ(ReadText(Work / "orig-3.jpg"), ReadText(portrait));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ReadText(entries[i]), Expected(Originals / ExtractFileName(entries[i]), true)) << i;
  }
}

}  // namespace
