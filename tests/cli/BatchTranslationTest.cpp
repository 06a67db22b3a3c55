// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch in the user's language: its summary, per-file errors and usage
// errors come from the catalogues, while option names and what the user typed stay as
// given. The language is chosen with LANGUAGE over the C.UTF-8 locale, which every
// system has.

#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace {

using clitest::RunBatch;

class BatchTranslationTest : public ::testing::Test {
protected:
  TTempFolder Config;
  TTempFolder Work;
  TScopedEnv Locale{"LC_ALL", "C.UTF-8"};
  TScopedEnv Language{"LANGUAGE", "de"};
};

TEST_F(BatchTranslationTest, SummaryAndFileErrorInTheLanguage) {
  MakePicture(Work / "a.jpg", 120, 90, 0);
  WriteText(Work / "bad.jpg", "this is no JPEG data");
  WriteText(Work / "notes.txt", "text");
  const auto result =
      RunBatch({"--no-settings", "--size", "64x48", Work / "a.jpg", Work / "bad.jpg", Work / "notes.txt"}, "",
               Config.Path());
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Err.rfind(Work / "bad.jpg" + ": JPEG-Fehler #", 0), 0u) << result.Err;
  const std::string summary = "quorvel-batch: fertig: 1, übersprungen: 1, fehlgeschlagen: 1, Dauer: 0:0";
  EXPECT_NE(result.Err.find("\n" + summary), std::string::npos) << result.Err;
}

TEST_F(BatchTranslationTest, UsageErrorInTheLanguageKeepsTheTypedValue) {
  const auto result = RunBatch({"--no-settings", "--size", "abcx480", Work / "a.jpg"}, "", Config.Path());
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Err, "quorvel-batch: 'abc' ist kein gültiger Ganzzahlwert\n");
}

// The C locale keeps the English source even when LANGUAGE asks for another.
TEST_F(BatchTranslationTest, CLocaleKeepsEnglish) {
  const TScopedEnv plainC("LC_ALL", "C");
  WriteText(Work / "notes.txt", "text");
  const auto result = RunBatch({"--no-settings", Work / "notes.txt"}, "", Config.Path());
  EXPECT_EQ(result.Err.rfind("quorvel-batch: 0 done, 1 skipped, 0 failed, 0:0", 0), 0u) << result.Err;
}

}  // namespace
