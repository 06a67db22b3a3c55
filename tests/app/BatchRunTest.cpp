// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// "GO!": the status texts, the file test, the backups, the end of a run, its failures,
// and what the user may do while it pumps the message queue.

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <unistd.h>

#include <ostream>

#include "AppTestSupport.h"
#include "Menus.h"
#include "Picture.h"
#include "ShellApi.h"

namespace {

using apptest::CorpusPicture;
using apptest::Exists;
using apptest::TAppTest;
using TTexts = std::vector<std::string>;

class BatchRunTest : public TAppTest {
protected:
  // Starts the program with these entries on its command line and activates it, so
  // the list and the status line stand as at the start of a session.
  void StartWithEntries(const TTexts& entries) {
    StartApp(entries);
    ShowAndActivate();
    ASSERT_EQ(Entries(), entries);
    StatusTexts.clear();
  }

  // Records, for each status text, whether a run was under way and which cursor showed.
  void WatchRunState() {
    OnStatus = [this](const std::string&) {
      RunningAt.push_back(Form1->Running());
      CursorAt.push_back(Screen->Cursor());
    };
  }

  static TTexts WorkingTexts(int count) {
    TTexts texts;
    for (int i = 1; i <= count; ++i) texts.push_back("Working on image " + std::to_string(i) + " of " + std::to_string(count));
    return texts;
  }
  template <class T>
  static std::vector<T> Then(std::vector<T> items, const T& last) {
    items.push_back(last);
    return items;
  }
  static TTexts Then(TTexts texts, const char* last) { return Then(std::move(texts), std::string(last)); }

  // A fixture picture, ready to be rewritten.
  std::string Picture(const std::string& name, const std::string& source = CorpusPicture) {
    CopyWritable(source, Work / name);
    return Work / name;
  }
  std::string TextFile(const std::string& name, const std::string& content = "not a picture") {
    WriteText(Work / name, content);
    return Work / name;
  }

  // The state every failed run must leave: the window idle again.
  void ExpectIdleAfterFailure() {
    EXPECT_FALSE(Form1->Running());
    EXPECT_EQ(Screen->Cursor(), TCursor::crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Exists(SettingsPath())) << "a failed run saves nothing";
  }

  std::vector<bool> RunningAt;
  std::vector<TCursor> CursorAt;
};

// Only existing files with a JPEG suffix are processed; every entry gets its status
// text, and the run ends with "Done.", the saved settings and an emptied list.
TEST_F(BatchRunTest, MixedListShowsEachPositionAndProcessesOnlyJpegFiles) {
  std::filesystem::create_directory(Work / "folder.jpg");
  const TTexts entries = {Work / "missing.jpg", TextFile("notes.txt"), Work / "folder.jpg", Picture("a.JPG"),
                          TextFile("picture.jpe"), TextFile("nodotjpeg", "bytes"), Picture("holiday.Jpeg")};
  StartWithEntries(entries);
  Form1->CheckBox5->SetChecked(true);
  WatchRunState();
  UserClick(Form1->BitBtn1);

  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(StatusTexts, Then(WorkingTexts(7), "Done."));
  // Busy while it works; idle again before "Done.".
  EXPECT_EQ(RunningAt, Then(std::vector<bool>(7, true), false));
  EXPECT_EQ(CursorAt, Then(std::vector<TCursor>(7, TCursor::crAppStart), TCursor::crDefault));
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"a.JPG", "orig-a.JPG", "holiday.Jpeg", "orig-holiday.Jpeg",
                                                 "nodotjpeg", "orig-nodotjpeg", "notes.txt", "picture.jpe",
                                                 "folder.jpg"}));
  EXPECT_EQ(ReadText(Work / "orig-a.JPG"), ReadText(CorpusPicture));
  EXPECT_EQ(ReadText(Work / "orig-nodotjpeg"), "bytes");
  EXPECT_EQ(ReadText(Work / "a.JPG"), ReadText(CorpusPicture)) << "no resize, no caption: untouched";
  EXPECT_TRUE(std::filesystem::is_empty(Work / "folder.jpg"));
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(static_cast<QListWidget*>(PeerWidget(Form1->ListBox1))->count(), 0);
  EXPECT_EQ(Form1->Edit5->Text(), "Done.");
  EXPECT_FALSE(Form1->Running());
  EXPECT_EQ(Screen->Cursor(), TCursor::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_NE(ReadText(SettingsPath()).find("backupimage=1\n"), std::string::npos);
}

// An empty list writes no status text, yet the run saves the settings.
TEST_F(BatchRunTest, EmptyRunSavesSettingsAndKeepsTheCountText) {
  StartWithEntries({});
  ASSERT_EQ(Form1->Edit5->Text(), "0 image(s) ready.");
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_TRUE(StatusTexts.empty());
  EXPECT_EQ(Form1->Edit5->Text(), "0 image(s) ready.");
  EXPECT_TRUE(Exists(SettingsPath()));
  EXPECT_EQ(Screen->Cursor(), TCursor::crDefault);
  EXPECT_FALSE(Form1->Running());
}

// The real pace: 100000 pump passes before the one file.
TEST_F(BatchRunTest, RealPumpPassesOnAOneEntryList) {
  StartWithEntries({TextFile("only.txt")});
  Form1->PumpPasses = 100000;
  int handledInPump = 0;
  OnStatus = [&](const std::string&) {
    QMetaObject::invokeMethod(qApp, [&] { ++handledInPump; }, Qt::QueuedConnection);
  };
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(handledInPump, 1) << "the pump handles what waits in the queue";
  EXPECT_EQ(StatusTexts, Then(WorkingTexts(1), "Done."));
  EXPECT_TRUE(Entries().empty());
}

struct TCustomSizeCase {
  const char* Name;
  bool ResizeOn;
  const char* Width;
  const char* Height;
  const char* Shown;
};

std::ostream& operator<<(std::ostream& out, const TCustomSizeCase& item) { return out << item.Name; }

class CustomSizeErrorTest : public BatchRunTest, public ::testing::WithParamInterface<TCustomSizeCase> {};

// A custom size that is no whole number stops "GO!" before anything happens, even
// while resizing is off.
TEST_P(CustomSizeErrorTest, BadCustomTextStopsBeforeAnythingHappens) {
  const std::string picture = Picture("a.jpg");
  StartWithEntries({picture});
  Form1->CheckBox5->SetChecked(true);
  Form1->CheckBox2->SetChecked(true);
  Form1->RadioButton4->SetChecked(true);
  Form1->CheckBox4->SetChecked(GetParam().ResizeOn);
  Form1->Edit3->SetText(GetParam().Width);
  Form1->Edit4->SetText(GetParam().Height);
  UserClick(Form1->BitBtn1);

  EXPECT_EQ(Errors, TTexts{GetParam().Shown});
  EXPECT_TRUE(StatusTexts.empty());
  EXPECT_EQ(Form1->Edit5->Text(), "1 image(s) ready.");
  EXPECT_EQ(Entries(), TTexts{picture});
  EXPECT_EQ(Work.Names(), std::set<std::string>{"a.jpg"});
  EXPECT_EQ(ReadText(picture), ReadText(CorpusPicture));
  ExpectIdleAfterFailure();
}

INSTANTIATE_TEST_SUITE_P(
    Run, CustomSizeErrorTest,
    ::testing::Values(TCustomSizeCase{"EmptyWidthResizeOff", false, "", "480", "'' is not a valid integer value."},
                      TCustomSizeCase{"EmptyWidthResizeOn", true, "", "", "'' is not a valid integer value."},
                      TCustomSizeCase{"TrailingBlank", true, "640 ", "480", "'640 ' is not a valid integer value."},
                      TCustomSizeCase{"BadHeight", true, "640", "x", "'x' is not a valid integer value."}),
    [](const auto& info) { return std::string(info.param.Name); });

// Restores the current folder when it goes.
class TCurrentFolder {
public:
  explicit TCurrentFolder(const std::string& folder) : FOld(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TCurrentFolder() { std::filesystem::current_path(FOld); }

private:
  std::filesystem::path FOld;
};

// A bare file name names a file of the current folder, and so does its backup.
TEST_F(BatchRunTest, BareFileNameIsBackedUpInTheCurrentFolder) {
  Picture("b.jpg");
  const TCurrentFolder inWork(Work.Path());
  StartWithEntries({"b.jpg"});
  Form1->CheckBox5->SetChecked(true);
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(ReadText(Work / "orig-b.jpg"), ReadText(CorpusPicture));
}

// A second backup never destroys the first: the earlier one is kept under a numbered
// name beside it.
TEST_F(BatchRunTest, ExistingBackupIsKeptUnderANumberedName) {
  const std::string picture = Picture("a.jpg");
  WriteText(Work / "orig-a.jpg", "an older backup");
  StartWithEntries({picture});
  Form1->CheckBox5->SetChecked(true);
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(ReadText(Work / "orig-a.jpg"), ReadText(CorpusPicture));
  EXPECT_EQ(ReadText(Work / "orig-a.~1~.jpg"), "an older backup");
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"a.jpg", "orig-a.jpg", "orig-a.~1~.jpg"}));
}

// A backup that cannot be made (here a folder stands at its name, which stops root
// too) ends the run before the picture is touched, naming the backup file.
TEST_F(BatchRunTest, BackupThatCannotBeMadeStopsTheRunAndLeavesThePicture) {
  const std::string picture = Picture("a.jpg");
  const std::string second = Picture("b.jpg");
  std::filesystem::create_directory(Work / "orig-a.jpg");
  StartWithEntries({picture, second});
  Form1->CheckBox5->SetChecked(true);
  Form1->CheckBox4->SetChecked(true);
  Form1->RadioButton2->SetChecked(true);
  Form1->CheckBox3->SetChecked(true);
  UserClick(Form1->BitBtn1);

  ASSERT_EQ(Errors.size(), 1u);
  const std::string expectedStart = "Cannot create file \"" + (Work / "orig-a.jpg") + "\". ";
  EXPECT_EQ(Errors[0].substr(0, expectedStart.size()), expectedStart) << Errors[0];
  EXPECT_EQ(ReadText(picture), ReadText(CorpusPicture));
  EXPECT_EQ(ReadText(second), ReadText(CorpusPicture)) << "the run went no further";
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"a.jpg", "b.jpg", "orig-a.jpg"})) << "no temporary file left";
  EXPECT_TRUE(std::filesystem::is_directory(Work / "orig-a.jpg"));
  EXPECT_EQ(StatusTexts, TTexts{"Working on image 1 of 2"});
  EXPECT_EQ(Entries(), (TTexts{picture, second}));
  ExpectIdleAfterFailure();
}

// An image operation that fails ends the run at that file: no "Done.", no save, the
// list kept, and the window idle again.
TEST_F(BatchRunTest, FailingImageOperationStopsTheRunAtThatFile) {
  const std::string broken = TextFile("broken.jpg", "this is no JPEG data");
  const std::string after = Picture("after.jpg");
  StartWithEntries({TextFile("first.txt"), broken, after});
  Form1->CheckBox5->SetChecked(true);
  Form1->CheckBox4->SetChecked(true);
  Form1->RadioButton1->SetChecked(true);
  UserClick(Form1->BitBtn1);

  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_FALSE(Errors[0].empty());
  EXPECT_EQ(StatusTexts, (TTexts{"Working on image 1 of 3", "Working on image 2 of 3"}));
  EXPECT_EQ(Form1->Edit5->Text(), "Working on image 2 of 3");
  EXPECT_EQ(ReadText(broken), "this is no JPEG data");
  EXPECT_EQ(ReadText(Work / "orig-broken.jpg"), "this is no JPEG data") << "its backup was made first";
  EXPECT_FALSE(Exists(Work / "orig-after.jpg"));
  EXPECT_EQ(Entries().size(), 3u);
  ExpectIdleAfterFailure();
}

// The per-file options are read afresh before each file: a change made while the run
// pumps takes effect for the files that follow.
TEST_F(BatchRunTest, OptionsChangedDuringTheRunApplyToTheFollowingFiles) {
  const TTexts entries = {Picture("1.jpg"), Picture("2.jpg"), Picture("3.jpg")};
  StartWithEntries(entries);
  OnStatus = [](const std::string& text) {
    if (text == "Working on image 2 of 3") UserClick(Form1->CheckBox5);
  };
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"1.jpg", "2.jpg", "3.jpg", "orig-2.jpg", "orig-3.jpg"}));
}

// A second "GO!" and "Remove from List" pressed while the run pumps do nothing: each
// entry is processed once and the list keeps its length until the run empties it.
TEST_F(BatchRunTest, GoAndRemoveDuringARunDoNothing) {
  const TTexts entries = {TextFile("a.txt"), TextFile("b.txt"), TextFile("c.txt")};
  StartWithEntries(entries);
  OnStatus = [](const std::string& text) {
    if (text != "Working on image 1 of 3") return;
    PostClick(Form1->BitBtn1);
    Form1->ListBox1->SetItemIndex(0);
    QMetaObject::invokeMethod(qApp, [] { RunEventHandler([] { Form1->Delete1->Click(); }); }, Qt::QueuedConnection);
  };
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(StatusTexts, Then(WorkingTexts(3), "Done."));
  EXPECT_TRUE(Entries().empty());
}

// After a run the list takes new entries and "GO!" works again.
TEST_F(BatchRunTest, SecondRunAfterTheFirstWorks) {
  StartWithEntries({TextFile("a.txt")});
  UserClick(Form1->BitBtn1);
  Form1->ListBox1->Items().Add(TextFile("b.txt"));
  Form1->ListBox1->Items().Add(TextFile("c.txt"));
  StatusTexts.clear();
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(StatusTexts, Then(WorkingTexts(2), "Done."));
}

struct TCloseCase {
  const char* Name;
  void (*Close)();
};

std::ostream& operator<<(std::ostream& out, const TCloseCase& item) { return out << item.Name; }

class CloseDuringRunTest : public BatchRunTest, public ::testing::WithParamInterface<TCloseCase> {};

// Closing the window while the run pumps ends the program only after the run: all
// files, "Done.", the settings save and the emptied list come first.
TEST_P(CloseDuringRunTest, RunFinishesSavesAndEmptiesTheListBeforeTheEnd) {
  const std::string picture = Picture("a.jpg");
  StartWithEntries({TextFile("a.txt"), picture});
  Form1->CheckBox5->SetChecked(true);
  std::vector<bool> terminatedAt;
  OnStatus = [&](const std::string& text) {
    terminatedAt.push_back(Application->Terminated());
    if (text == "Working on image 1 of 2") GetParam().Close();
  };
  UserClick(Form1->BitBtn1);

  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(StatusTexts, Then(WorkingTexts(2), "Done."));
  EXPECT_EQ(terminatedAt, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(Exists(Work / "orig-a.jpg")) << "files after the close are still processed";
  EXPECT_TRUE(Exists(SettingsPath()));
  EXPECT_TRUE(Entries().empty());
  EXPECT_NE(PeerWidget(Form1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Run, CloseDuringRunTest,
    ::testing::Values(TCloseCase{"ExitButton", [] { TAppTest::PostClick(Form1->BitBtn2); }},
                      TCloseCase{"WindowCloseButton",
                                 [] { QMetaObject::invokeMethod(PeerWidget(Form1), "close", Qt::QueuedConnection); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The program's own message loop: "Exit" pressed during a run ends it only once the
// run has finished; then the window and its components are freed.
TEST_F(BatchRunTest, MessageLoopEndsOnlyAfterTheRunThatExitInterrupted) {
  const std::string picture = Picture("a.jpg");
  StartApp({picture, TextFile("b.txt")});
  OnStatus = [](const std::string& text) {
    if (text == "2 image(s) ready.") {
      QMetaObject::invokeMethod(qApp, [] {
        Form1->CheckBox5->SetChecked(true);
        UserClick(Form1->BitBtn1);
      }, Qt::QueuedConnection);
    }
    if (text == "Working on image 1 of 2") PostClick(Form1->BitBtn2);
  };
  ASSERT_TRUE(RunUntilEnded());
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(StatusTexts, (TTexts{"2 image(s) ready.", "Working on image 1 of 2", "Working on image 2 of 2", "Done."}));
  EXPECT_TRUE(Exists(Work / "orig-a.jpg"));
  EXPECT_NE(ReadText(SettingsPath()).find("backupimage=1\n"), std::string::npos);
  EXPECT_EQ(Application->ComponentCount(), 0) << "the window is freed when the loop ends";
}

// --- with the JPEG engine --------------------------------------------------------

std::pair<int, int> StoredSize(const std::string& path) {
  TPictureHolder holder(0, 0);
  holder.LoadFromFile(path);
  return {holder.Width(), holder.Height()};
}

struct TResizeCase {
  const char* Name;
  const char* Source;
  int Button;  // 1 to 4
  const char* Width;
  const char* Height;
  std::pair<int, int> Expected;
};

std::ostream& operator<<(std::ostream& out, const TResizeCase& item) { return out << item.Name; }

class ResizeRunTest : public BatchRunTest, public ::testing::WithParamInterface<TResizeCase> {};

// The run rewrites the picture at the chosen size (turned for a portrait picture), and
// the backup keeps the original bytes.
TEST_P(ResizeRunTest, PictureIsRewrittenAtTheTargetSize) {
  const TResizeCase& item = GetParam();
  const std::string source = apptest::FixturePictures() / item.Source;
  const std::string picture = Picture("p.jpg", source);
  StartWithEntries({picture});
  Form1->CheckBox5->SetChecked(true);
  Form1->CheckBox4->SetChecked(true);
  TRadioButton* buttons[] = {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
  buttons[item.Button - 1]->SetChecked(true);
  Form1->Edit3->SetText(item.Width);
  Form1->Edit4->SetText(item.Height);
  UserClick(Form1->BitBtn1);

  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(StoredSize(picture), item.Expected);
  EXPECT_EQ(ReadText(Work / "orig-p.jpg"), ReadText(source));
  EXPECT_EQ(StatusTexts, Then(WorkingTexts(1), "Done."));
  EXPECT_TRUE(Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ResizeRunTest,
    ::testing::Values(TResizeCase{"Small", "testorig.jpg", 1, "", "", {640, 480}},
                      TResizeCase{"Medium", "testorig.jpg", 2, "", "", {800, 600}},
                      TResizeCase{"Custom", "testorig.jpg", 4, " 300", "$C8", {300, 200}},
                      TResizeCase{"PortraitTurned", "orientation-portrait_1.jpg", 2, "", "", {600, 800}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A caption alone rewrites the picture at its own size.
TEST_F(BatchRunTest, CaptionAloneRewritesThePictureAtItsSize) {
  const std::string picture = Picture("c.jpg");
  StartWithEntries({picture});
  Form1->CheckBox2->SetChecked(true);
  Form1->Edit1->SetText("DD.MM.yyyy");
  Form1->CheckBox3->SetChecked(true);
  Form1->Edit2->SetText("Holiday");
  UserClick(Form1->BitBtn1);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_NE(ReadText(picture), ReadText(CorpusPicture));
  EXPECT_EQ(StoredSize(picture), std::make_pair(227, 149));
  EXPECT_EQ(Work.Names(), std::set<std::string>{"c.jpg"});
}

// Resize and caption over a mixed list: the pictures end at the target size, the rest
// is left alone.
TEST_F(BatchRunTest, ResizeAndCaptionOverAMixedList) {
  const TTexts entries = {Picture("1.jpg"), Work / "missing.jpg", TextFile("x.txt"), Picture("2.JPEG")};
  StartWithEntries(entries);
  Form1->CheckBox4->SetChecked(true);
  Form1->RadioButton3->SetChecked(true);
  Form1->CheckBox3->SetChecked(true);
  Form1->Edit2->SetText("Trip");
  UserClick(Form1->BitBtn1);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(StoredSize(entries[0]), std::make_pair(1024, 768));
  EXPECT_EQ(StoredSize(entries[3]), std::make_pair(1024, 768));
  EXPECT_EQ(ReadText(Work / "x.txt"), "not a picture");
  EXPECT_EQ(StatusTexts, Then(WorkingTexts(4), "Done."));
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"1.jpg", "2.JPEG", "x.txt"}));
}


// --- what reaches the window while the run pumps -------------------------------

// A run at its real pace, 100000 pump passes per entry, most of which return at once:
// what reaches the window's thread while the run pumps is still handled before the next
// file. Events come through the window system's dispatcher (a due timer), not by a
// direct call, so a pump that never asked the dispatcher would miss them.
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
