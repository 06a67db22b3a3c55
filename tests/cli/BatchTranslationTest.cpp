// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch in the user's language: its summary, per-file errors and usage
// errors come from the catalogues, while option names and what the user typed stay as
// given. The language is chosen with LANGUAGE over the C.UTF-8 locale, which every
// system has.

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <ostream>
#include <sstream>

#include "CliTestSupport.h"
#include "ParseErrors.h"
#include "Translations.h"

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

// The widest line of text in terminal columns (Chinese and Japanese characters take two).
size_t WidestLine(const std::string& text) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  size_t widest = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::mbstate_t state{};
    size_t columns = 0;
    for (size_t at = 0; at < line.size();) {
      wchar_t c = 0;
      const size_t length = std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
      if (length == 0 || length > line.size()) break;
      columns += static_cast<size_t>(std::max(0, wcwidth(c)));
      at += length;
    }
    widest = std::max(widest, columns);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return widest;
}

// What --help and a usage error print under each language.
struct THelpRow {
  const char* Language;
  const char* Usage;       // the first line of --help
  const char* JobsHelp;    // the start of --jobs's description
  const char* RangeError;  // for --jobs 0
};

std::ostream& operator<<(std::ostream& out, const THelpRow& row) { return out << row.Language; }

const THelpRow HelpTable[] = {
    {"de", "Aufruf: quorvel-batch [OPTION]... [FILE]...", "an N Dateien zugleich",
     "quorvel-batch: --jobs: Wert 0 liegt nicht zwischen 1 und 4096"},
    {"es", "Uso: quorvel-batch [OPTION]... [FILE]...", "trabaja en N archivos",
     "quorvel-batch: --jobs: el valor 0 no está entre 1 y 4096"},
    {"fr", "Utilisation : quorvel-batch [OPTION]... [FILE]...", "traite N fichiers",
     "quorvel-batch: --jobs : la valeur 0 n'est pas entre 1 et 4096"},
    {"it", "Uso: quorvel-batch [OPTION]... [FILE]...", "lavora su N file",
     "quorvel-batch: --jobs: il valore 0 non è tra 1 e 4096"},
    {"ja", "使い方: quorvel-batch [OPTION]... [FILE]...", "N 個のファイルを同時に",
     "quorvel-batch: --jobs: 値 0 は 1 から 4096 の範囲外です"},
    {"ko", "사용법: quorvel-batch [OPTION]... [FILE]...", "N개 파일을 동시에 처리",
     "quorvel-batch: --jobs: 값 0은(는) 1에서 4096 사이에 있지 않습니다"},
    {"nl", "Gebruik: quorvel-batch [OPTION]... [FILE]...", "aan N bestanden tegelijk",
     "quorvel-batch: --jobs: waarde 0 ligt niet tussen 1 en 4096"},
    {"pt_BR", "Uso: quorvel-batch [OPTION]... [FILE]...", "trabalha em N arquivos",
     "quorvel-batch: --jobs: o valor 0 não está entre 1 e 4096"},
    {"ru", "Использование: quorvel-batch [OPTION]... [FILE]...", "обрабатывать N файлов",
     "quorvel-batch: --jobs: значение 0 вне диапазона от 1 до 4096"},
    {"uk", "Використання: quorvel-batch [OPTION]... [FILE]...", "обробляти N файлів",
     "quorvel-batch: --jobs: значення 0 поза діапазоном від 1 до 4096"},
    {"tr", "Kullanım: quorvel-batch [OPTION]... [FILE]...", "aynı anda N dosya",
     "quorvel-batch: --jobs: 0 değeri 1 ile 4096 aralığında değil"},
    {"zh_CN", "用法：quorvel-batch [OPTION]... [FILE]...", "同时处理 N 个文件",
     "quorvel-batch: --jobs：值 0 不在 1 到 4096 之间"},
    {"pl", "Użycie: quorvel-batch [OPTION]... [FILE]...", "przetwarzanie N plików naraz",
     "quorvel-batch: --jobs: wartość 0 spoza zakresu od 1 do 4096"},
    {"cs", "Použití: quorvel-batch [OPTION]... [FILE]...", "zpracovává N souborů najednou",
     "quorvel-batch: --jobs: hodnota 0 není v rozsahu 1 až 4096"},
    {"ar", "الاستخدام: quorvel-batch [OPTION]... [FILE]...", "معالجة N ملفات في آن واحد",
     "quorvel-batch: --jobs: القيمة 0 ليست ضمن النطاق من 1 إلى 4096"},
    {"he", "שימוש: quorvel-batch [OPTION]... [FILE]...", "עבודה על N קבצים בבת אחת",
     "quorvel-batch: --jobs: הערך 0 אינו בטווח 1 עד 4096"},
};

class HelpLanguageTest : public ::testing::TestWithParam<THelpRow> {
protected:
  TScopedEnv Locale{"LC_ALL", "C.UTF-8"};
  TScopedEnv Language{"LANGUAGE", GetParam().Language};
};

// --help speaks the language, and its hand-broken paragraphs still fit a terminal of
// 80 columns.
TEST_P(HelpLanguageTest, HelpInTheLanguageFitsTheTerminal) {
  const auto result = RunBatch({"--help"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Out.substr(0, result.Out.find('\n')), GetParam().Usage);
  // The description stands on the option's own line, whatever the column.
  const size_t jobs = result.Out.find("\n  -j, --jobs N ");
  ASSERT_NE(jobs, std::string::npos) << result.Out;
  const std::string jobsLine = result.Out.substr(jobs + 1, result.Out.find('\n', jobs + 1) - jobs - 1);
  EXPECT_NE(jobsLine.find(GetParam().JobsHelp), std::string::npos) << jobsLine;
  EXPECT_LE(WidestLine(result.Out), 80u) << result.Out;
}

// The parser's own message comes from the catalogue, with the option and value as typed.
TEST_P(HelpLanguageTest, ParserErrorInTheLanguage) {
  const auto result = RunBatch({"--jobs", "0", "a.jpg"});
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Err.substr(0, result.Err.find('\n')), GetParam().RangeError);
}

INSTANTIATE_TEST_SUITE_P(QuorvelBatch, HelpLanguageTest, ::testing::ValuesIn(HelpTable),
                         [](const auto& info) { return std::string(info.param.Language); });

// Messages as CLI11 builds them, one per template the options can reach.
const char* const ParserMessages[] = {
    "The following argument was not expected: --foo",
    "The following arguments were not expected: --bar --foo",
    "--jobs: Value 0 not in range 1 to 4096",
    "--dpi: Value x could not be converted",
    "--size excludes --no-resize",
    "Could not convert: --backup = x",
    "--jobs: 1 required N:UINT in [1 - 4096] missing",
    "--quiet: too many inputs for a flag",
    "--null was given a disallowed flag override",
    "--quiet: Should be true/false or a number",
    "--files-from: At Most 1 required but received 2",
    "--date-from: yesterday not in {taken,today}",
    "--keep-gps requires --keep-metadata",
};

class ParserMessageTest : public ::testing::TestWithParam<const char*> {};

// Under the C locale each message is rebuilt byte for byte; under German each is
// translated and keeps the option names.
TEST_P(ParserMessageTest, EnglishKeptTranslationTaken) {
  const std::string message = GetParam();
  {
    const TScopedEnv locale("LC_ALL", "C");
    StartTranslations();
    EXPECT_EQ(TranslateParseError(message), message);
  }
  {
    const TScopedEnv locale("LC_ALL", "C.UTF-8");
    const TScopedEnv language("LANGUAGE", "de");
    StartTranslations();
    const std::string german = TranslateParseError(message);
    EXPECT_NE(german, message);
    const std::string option = message.substr(message.find("--"), message.find_first_of(" :", message.find("--")) - message.find("--"));
    EXPECT_NE(german.find(option), std::string::npos) << german;
  }
  StartTranslations();
}

INSTANTIATE_TEST_SUITE_P(QuorvelBatch, ParserMessageTest, ::testing::ValuesIn(ParserMessages));

// A message of our own, already in the language, is left alone.
TEST(ParserMessageTest, OwnMessageKept) {
  EXPECT_EQ(TranslateParseError("--size: 'x' ist kein gültiger Wert"), "--size: 'x' ist kein gültiger Wert");
}

}  // namespace
