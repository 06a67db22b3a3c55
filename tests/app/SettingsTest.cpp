// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file: what loading it does to the option controls, what a save writes,
// that options survive a run and a restart, and a location that takes no write.

#include <ostream>

#include "AppTestSupport.h"

namespace {

using apptest::Exists;
using apptest::TAppTest;
using TTexts = std::vector<std::string>;

// How the option controls stand, as the user sees them.
struct TOptionState {
  bool DateCaption = false;
  std::string DatePattern;
  bool DatePatternEnabled = false;
  bool Caption = false;
  std::string CaptionText;
  bool CaptionTextEnabled = false;
  bool Resize = false;
  bool SizeButtonsEnabled = false;
  std::vector<bool> Sizes = {false, false, false, false};
  bool CustomEditsEnabled = false;
  std::string Width;
  std::string Height;
  bool Backup = false;

  bool operator==(const TOptionState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TOptionState& s) {
  out << "{date " << s.DateCaption << " '" << s.DatePattern << "' en " << s.DatePatternEnabled << "; caption "
      << s.Caption << " '" << s.CaptionText << "' en " << s.CaptionTextEnabled << "; resize " << s.Resize
      << " buttons en " << s.SizeButtonsEnabled << " sizes";
  for (bool size : s.Sizes) out << ' ' << size;
  return out << "; custom en " << s.CustomEditsEnabled << " '" << s.Width << "' x '" << s.Height << "'; backup "
             << s.Backup << "}";
}

TOptionState CurrentOptions() {
  auto shownEnabled = [](TControl* control) {
    EXPECT_EQ(PeerWidget(control)->isEnabled(), control->Enabled()) << control->Name();
    return control->Enabled();
  };
  TOptionState state;
  state.DateCaption = Form1->CheckBox2->Checked();
  state.DatePattern = Form1->Edit1->Text();
  state.DatePatternEnabled = shownEnabled(Form1->Edit1);
  state.Caption = Form1->CheckBox3->Checked();
  state.CaptionText = Form1->Edit2->Text();
  state.CaptionTextEnabled = shownEnabled(Form1->Edit2);
  state.Resize = Form1->CheckBox4->Checked();
  TRadioButton* buttons[] = {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
  state.SizeButtonsEnabled = shownEnabled(buttons[0]);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(shownEnabled(buttons[i]), state.SizeButtonsEnabled) << "the size buttons go together";
    state.Sizes[i] = buttons[i]->Checked();
    EXPECT_EQ(static_cast<QAbstractButton*>(PeerWidget(buttons[i]))->isChecked(), state.Sizes[i]);
  }
  state.CustomEditsEnabled = shownEnabled(Form1->Edit3);
  EXPECT_EQ(shownEnabled(Form1->Edit4), state.CustomEditsEnabled);
  state.Width = Form1->Edit3->Text();
  state.Height = Form1->Edit4->Text();
  state.Backup = Form1->CheckBox5->Checked();
  return state;
}

class SettingsTest : public TAppTest {
protected:
  // A start of the program: the window is shown and activated, which loads the file.
  void Restart() {
    StartApp();
    ShowAndActivate();
  }
  void RunGo() { UserClick(Form1->BitBtn1); }
};

// --- loading -------------------------------------------------------------------

struct TLoadCase {
  const char* Name;
  const char* File;  // null: no file
  TOptionState Expected;
};

std::ostream& operator<<(std::ostream& out, const TLoadCase& item) { return out << item.Name; }

class LoadTableTest : public SettingsTest, public ::testing::WithParamInterface<TLoadCase> {};

TEST_P(LoadTableTest, ActivationLoadsTheControlsWithTheirRules) {
  if (GetParam().File) WriteText(SettingsPath(), GetParam().File);
  Restart();
  EXPECT_EQ(CurrentOptions(), GetParam().Expected);
  EXPECT_TRUE(Errors.empty());
}

TOptionState AllOn() {
  TOptionState s;
  s.DateCaption = s.DatePatternEnabled = true;
  s.DatePattern = "DD.MM.yyyy";
  s.Caption = s.CaptionTextEnabled = true;
  s.CaptionText = "Holiday";
  s.Resize = s.SizeButtonsEnabled = true;
  s.Sizes = {false, true, false, false};
  s.Width = "1600";
  s.Height = "1200";
  s.Backup = true;
  return s;
}

TOptionState Sizes1And3() {
  TOptionState s;
  s.Resize = s.SizeButtonsEnabled = true;
  s.Sizes = {false, false, true, false};
  return s;
}

TOptionState CustomWithResizeOff() {
  TOptionState s;
  s.Sizes = {false, false, false, true};
  s.CustomEditsEnabled = true;
  s.Width = "640";
  s.Height = "480";
  return s;
}

TOptionState DateCaptionOnly() {
  TOptionState s;
  s.DateCaption = s.DatePatternEnabled = true;
  s.DatePattern = "MM/DD/YY";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LoadTableTest,
    ::testing::Values(
        // No file: "MM/DD/YY" does not survive and no size is selected.
        TLoadCase{"NoFile", nullptr, {}},
        TLoadCase{"EmptyFile", "", {}},
        TLoadCase{"OtherSectionOnly", "[Other]\ndatecaption=1\n", {}},
        TLoadCase{"AllOn",
                  "[Options]\ndatecaption=1\ndatecaption_text=DD.MM.yyyy\ncaption=1\ncaption_text=Holiday\n"
                  "resizeimage=1\nsize1=0\nsize2=1\nsize3=0\nsize4=0\nsize_w=1600\nsize_h=1200\nbackupimage=1\n",
                  AllOn()},
        // The last size that reads true wins.
        TLoadCase{"Size1AndSize3", "[Options]\nresizeimage=1\nsize1=1\nsize3=1\n", Sizes1And3()},
        // The custom edits follow the size button, not "Resize Images".
        TLoadCase{"Size4WithResizeOff", "[Options]\nresizeimage=0\nsize4=1\nsize_w=640\nsize_h=480\n",
                  CustomWithResizeOff()},
        TLoadCase{"NamesIgnoreCaseAndBlanks", "\xef\xbb\xbf[OPTIONS]\r\n  DateCaption = 1 \r\ndatecaption_text= MM/DD/YY\r\n",
                  DateCaptionOnly()},
        TLoadCase{"FirstOfRepeatedKeysWins", "[Options]\ndatecaption=1\ndatecaption=0\ndatecaption_text=MM/DD/YY\n",
                  DateCaptionOnly()}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TBoolCase {
  const char* Value;
  bool Reads;
};

std::ostream& operator<<(std::ostream& out, const TBoolCase& item) { return out << '"' << item.Value << '"'; }

class BooleanReadingTest : public SettingsTest, public ::testing::WithParamInterface<TBoolCase> {};

// A Boolean is a signed 32-bit number, true when not 0; anything else reads false.
TEST_P(BooleanReadingTest, NumberOtherThanZeroReadsTrue) {
  WriteText(SettingsPath(), std::string("[Options]\ndatecaption=") + GetParam().Value + "\nbackupimage=" +
                                GetParam().Value + "\n");
  Restart();
  EXPECT_EQ(Form1->CheckBox2->Checked(), GetParam().Reads);
  EXPECT_EQ(Form1->Edit1->Enabled(), GetParam().Reads);
  EXPECT_EQ(Form1->CheckBox5->Checked(), GetParam().Reads);
}

INSTANTIATE_TEST_SUITE_P(Settings, BooleanReadingTest,
                         ::testing::Values(TBoolCase{"1", true}, TBoolCase{"2", true}, TBoolCase{"-1", true},
                                           TBoolCase{"+1", true}, TBoolCase{"$1", true}, TBoolCase{"0x1", true},
                                           TBoolCase{"0X1", true}, TBoolCase{"x1", true}, TBoolCase{"X1", true},
                                           TBoolCase{"$ff", true}, TBoolCase{"$FFFFFFFF", true},
                                           TBoolCase{"-2147483648", true}, TBoolCase{"0", false},
                                           TBoolCase{"$0", false}, TBoolCase{"-0", false}, TBoolCase{"true", false},
                                           TBoolCase{"yes", false}, TBoolCase{"1.0", false}, TBoolCase{"", false},
                                           TBoolCase{"4294967296", false}, TBoolCase{"2147483648", false},
                                           TBoolCase{"0x", false}, TBoolCase{"1a", false}, TBoolCase{"$", false}));

// Loading from the start-up state runs each rule as the user's change would: a box
// given the state it has runs nothing.
TEST_F(SettingsTest, LoadRunsOnlyTheHandlersOfControlsThatChange) {
  WriteText(SettingsPath(), "[Options]\ncaption=1\nsize1=1\nsize4=1\n");
  StartApp();
  std::map<std::string, int> clicks;
  for (TControl* control : std::vector<TControl*>{Form1->CheckBox2, Form1->CheckBox3, Form1->CheckBox4,
                                                  Form1->CheckBox5, Form1->RadioButton1, Form1->RadioButton2,
                                                  Form1->RadioButton3, Form1->RadioButton4}) {
    TNotifyEvent original = control->OnClick;
    control->OnClick = [&clicks, control, original](TObject* sender) {
      ++clicks[control->Name()];
      if (original) original(sender);
    };
  }
  ShowAndActivate();
  EXPECT_EQ(clicks, (std::map<std::string, int>{{"CheckBox3", 1}, {"RadioButton4", 1}}));
}

// --- saving --------------------------------------------------------------------

const char* const StartStateFile =
    "[Options]\n"
    "datecaption=0\n"
    "datecaption_text=MM/DD/YY\n"
    "caption=0\n"
    "caption_text=\n"
    "resizeimage=0\n"
    "size1=1\n"
    "size2=0\n"
    "size3=0\n"
    "size4=0\n"
    "size_w=\n"
    "size_h=\n"
    "backupimage=0\n";

// A save into a new file writes the section and the twelve keys in their order.
TEST_F(SettingsTest, SaveIntoANewFileWritesTheTwelveKeysInOrder) {
  StartApp();
  Form1->SaveSettings();
  EXPECT_EQ(ReadText(SettingsPath()), StartStateFile);
}

// Every run saves, an empty one included, whatever state the controls are in:
// disabled edits and texts that are no numbers are stored as they stand.
TEST_F(SettingsTest, EmptyRunWritesEveryKey) {
  Restart();
  Form1->CheckBox2->SetChecked(true);
  Form1->Edit1->SetText("DD-MM");
  Form1->CheckBox3->SetChecked(true);
  Form1->Edit2->SetText("Trip");
  Form1->RadioButton3->SetChecked(true);
  Form1->Edit3->SetText("wide");
  Form1->Edit4->SetText("-1");
  Form1->CheckBox5->SetChecked(true);
  RunGo();
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(ReadText(SettingsPath()),
            "[Options]\ndatecaption=1\ndatecaption_text=DD-MM\ncaption=1\ncaption_text=Trip\nresizeimage=0\n"
            "size1=0\nsize2=0\nsize3=1\nsize4=0\nsize_w=wide\nsize_h=-1\nbackupimage=1\n");
}

// An existing file keeps its other lines; the keys change in place.
TEST_F(SettingsTest, SaveUpdatesAnExistingFileInPlace) {
  WriteText(SettingsPath(), "; my notes\n[Other]\nkeep=this\n[Options]\nbackupimage=1\nunknown=stays\n");
  Restart();
  Form1->CheckBox5->SetChecked(false);
  RunGo();
  const std::string text = ReadText(SettingsPath());
  EXPECT_EQ(text.substr(0, 40), "; my notes\n[Other]\nkeep=this\n[Options]\nb");
  EXPECT_NE(text.find("backupimage=0\nunknown=stays\n"), std::string::npos) << text;
  EXPECT_NE(text.find("size_h=\n"), std::string::npos) << text;
}

struct TRoundTripCase {
  const char* Name;
  std::function<void()> Set;
};

std::ostream& operator<<(std::ostream& out, const TRoundTripCase& item) { return out << item.Name; }

class RoundTripTest : public SettingsTest, public ::testing::WithParamInterface<TRoundTripCase> {};

// Options set in the window survive "GO!" and a restart exactly.
TEST_P(RoundTripTest, OptionsSurviveARunAndARestart) {
  Restart();
  GetParam().Set();
  const TOptionState before = CurrentOptions();
  RunGo();
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  Restart();
  EXPECT_EQ(CurrentOptions(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RoundTripTest,
    ::testing::Values(
        TRoundTripCase{"Nothing", [] {}},
        TRoundTripCase{"Everything",
                       [] {
                         Form1->CheckBox2->SetChecked(true);
                         Form1->Edit1->SetText("yyyy-MM-DD");
                         Form1->CheckBox3->SetChecked(true);
                         Form1->Edit2->SetText("caf\xc3\xa9 = \"dinner\" ; #1");
                         Form1->CheckBox4->SetChecked(true);
                         Form1->RadioButton4->SetChecked(true);
                         Form1->Edit3->SetText("$280");
                         Form1->Edit4->SetText(" 480");
                         Form1->CheckBox5->SetChecked(true);
                       }},
        TRoundTripCase{"TextsWithBlanksAndQuotes",
                       [] {
                         Form1->Edit1->SetText("  MM  ");
                         Form1->Edit2->SetText("'quoted'");
                       }},
        TRoundTripCase{"CustomSelectedWithResizeOff",
                       [] {
                         Form1->RadioButton4->SetChecked(true);
                         Form1->Edit3->SetText("10");
                         Form1->Edit4->SetText("20");
                       }},
        TRoundTripCase{"NoSizeSelected", [] { Form1->RadioButton1->SetChecked(false); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SettingsTest, LongCaptionComesBackAsItsFirst2047Characters) {
  Restart();
  std::string caption(3000, 'c');
  caption[2046] = 'L';
  Form1->Edit2->SetText(caption);
  RunGo();
  EXPECT_NE(ReadText(SettingsPath()).find(caption), std::string::npos) << "stored whole";
  Restart();
  EXPECT_EQ(Form1->Edit2->Text(), caption.substr(0, 2047));
}

// A pasted line break cannot add a key: it is stored as a blank.
TEST_F(SettingsTest, LineBreakInACaptionCannotInjectAKey) {
  Restart();
  Form1->Edit2->SetText("x\nbackupimage=1\r\nsize4=1");
  RunGo();
  Restart();
  EXPECT_FALSE(Form1->CheckBox5->Checked());
  EXPECT_FALSE(Form1->RadioButton4->Checked());
  EXPECT_EQ(Form1->Edit2->Text(), "x backupimage=1 size4=1");
}

// --- a location that takes no write ------------------------------------------------

// A settings folder whose parent is a regular file cannot be made, not even by root:
// the run's files are done, the message shows once, and the list is kept.
TEST_F(SettingsTest, UnwritableLocationShowsTheMessageOnceAndKeepsTheList) {
  WriteText(Work / "file", "a regular file");
  const TScopedEnv blocked("XDG_CONFIG_HOME", Work / "file" + "/config");
  WriteText(Work / "a.jpg", "picture bytes");
  const TTexts entries = {Work / "a.jpg", Work / "b.txt"};
  StartApp(entries);
  ShowAndActivate();
  Form1->CheckBox5->SetChecked(true);
  RunGo();
  EXPECT_EQ(Errors, TTexts{"Unable to write to quorvel.ini."});
  EXPECT_EQ(Entries(), entries);
  EXPECT_EQ(Form1->Edit5->Text(), "Done.");
  EXPECT_EQ(ReadText(Work / "orig-a.jpg"), "picture bytes") << "the files were processed first";
  EXPECT_FALSE(Form1->Running());
  EXPECT_EQ(Screen->Cursor(), TCursor::crDefault);
  EXPECT_EQ(ReadText(Work / "file"), "a regular file");
}

// A write that fails part-way (a file size limit binds root too) leaves the old file
// as it was, and the next start reads the old values.
TEST_F(SettingsTest, FailedSaveLeavesTheOldFileIntact) {
  const std::string old =
      "[Options]\ndatecaption=1\ndatecaption_text=DD/MM\ncaption=0\ncaption_text=old\nresizeimage=1\nsize1=0\n"
      "size2=1\nsize3=0\nsize4=0\nsize_w=\nsize_h=\nbackupimage=1\n";
  WriteText(SettingsPath(), old);
  Restart();
  const TOptionState loaded = CurrentOptions();
  Form1->CheckBox2->SetChecked(false);
  Form1->CheckBox5->SetChecked(false);
  Form1->ListBox1->Items().Add(Work / "none.txt");
  {
    const TFileSizeLimit limit(16);
    RunGo();
  }
  EXPECT_EQ(Errors, TTexts{"Unable to write to quorvel.ini."});
  EXPECT_EQ(ReadText(SettingsPath()), old);
  EXPECT_EQ(Config.Names(), std::set<std::string>{"quorvel.ini"}) << "no temporary file left";
  EXPECT_EQ(Entries().size(), 1u);
  Restart();
  EXPECT_EQ(CurrentOptions(), loaded);
}

}  // namespace
