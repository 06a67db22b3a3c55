// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's run and quorvel-batch give the same bytes: the window runs with options
// set in its controls and saves them; the program then runs on copies of the same
// pictures with nothing but those saved options.

#include <ostream>

#include "AppTestSupport.h"
#include "CliTestSupport.h"
#include "ImageOps.h"

namespace {

using TTexts = std::vector<std::string>;

// Set changes the controls through the global Form1, so it may run only once StartApp has made the
// window. A plain function pointer is enough because the lambdas in the table capture nothing.
struct TMatchCase {
  const char* Name;
  void (*Set)();
};

std::ostream& operator<<(std::ostream& out, const TMatchCase& item) { return out << item.Name; }

// TAppTest is the fixture here, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class WindowMatchTest : public apptest::TAppTest, public ::testing::WithParamInterface<TMatchCase> {};

TEST_P(WindowMatchTest, WindowAndProgramWriteTheSameBytes) {
  TTempFolder windowFolder, programFolder;
  // The list mixes a landscape picture, a portrait one, a file that is no picture and a repeat of
  // land.jpg, so both sides must also agree on skipped and repeated entries.
  TTexts names = {"land.jpg", "port.jpg", "notes.txt", "land.jpg"};
  for (const TTempFolder* folder : {&windowFolder, &programFolder}) {
    MakePicture(*folder / "land.jpg", 500, 300, 1);
    MakePicture(*folder / "port.jpg", 300, 500, 2);
    WriteText(*folder / "notes.txt", "text");
  }
  TTexts windowEntries, programArguments;
  for (const std::string& name : names) {
    windowEntries.push_back(windowFolder / name);
    programArguments.push_back(programFolder / name);
  }
  StartApp(windowEntries);
  ShowAndActivate();
  GetParam().Set();
  // The window has to finish first: its run leaves the saved options that the program reads
  // through Config.Path() below.
  UserClick(Form1->BitBtn1);
  ASSERT_TRUE(Errors.empty()) << Errors.front();

  // The screen's resolution goes in as an argument, so that both runs work with the same value.
  programArguments.insert(programArguments.begin(), {"--dpi", std::to_string(ScreenPixelsPerInch())});
  const auto result = clitest::RunBatch(programArguments, "", Config.Path());
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  // The loop below walks the window's folder only, so an extra file written by the program would
  // go unnoticed without this comparison of names.
  EXPECT_EQ(windowFolder.Names(), programFolder.Names());
  for (const std::string& name : windowFolder.Names()) {
    EXPECT_EQ(ReadText(windowFolder / name), ReadText(programFolder / name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Program, WindowMatchTest,
    ::testing::Values(TMatchCase{"MediumDateCaptionBackup",
                                 [] {
                                   Form1->CheckBox5->SetChecked(true);
                                   Form1->CheckBox4->SetChecked(true);
                                   Form1->RadioButton2->SetChecked(true);
                                   Form1->CheckBox2->SetChecked(true);
                                   Form1->Edit1->SetText("DD.MM.yyyy");
                                   Form1->CheckBox3->SetChecked(true);
                                   Form1->Edit2->SetText("Hello");
                                 }},
                      TMatchCase{"CustomSizeCaption",
                                 [] {
                                   Form1->CheckBox4->SetChecked(true);
                                   Form1->RadioButton4->SetChecked(true);
                                   // In Pascal notation $C8 is 200; this value and the leading
                                   // blank of the next one check that both sides read number text
                                   // alike.
                                   Form1->Edit3->SetText("$C8");
                                   Form1->Edit4->SetText(" 150");
                                   Form1->CheckBox3->SetChecked(true);
                                   // The last letter is two bytes in UTF-8, so the caption also
                                   // has to survive being saved and read back.
                                   Form1->Edit2->SetText("caf\xc3\xa9");
                                 }},
                      TMatchCase{"CaptionWithoutResize",
                                 [] {
                                   Form1->RadioButton1->SetChecked(true);
                                   Form1->CheckBox2->SetChecked(true);
                                   Form1->Edit1->SetText("MM/DD/YY");
                                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
