// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch --help: the whole text against the one kept beside this file, and the
// wrapping of descriptions into lines of the terminal's width.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "CommandLine.h"
#include "HelpFormatter.h"

namespace {

// The expected text is tests/cli/quorvel-batch-help.txt; after changing an option,
// refresh it with
//   LC_ALL=C build/quorvel-batch --help >tests/cli/quorvel-batch-help.txt
// and read the difference before committing it.
TEST(HelpTextTest, IsTheKeptTextExactly) {
  std::ifstream file(QUORVEL_HELP_TEXT, std::ios::binary);
  ASSERT_TRUE(file) << QUORVEL_HELP_TEXT;
  const std::string expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const char* argv[] = {"quorvel-batch", "--help"};
  std::ostringstream out, err;
  int exitCode = -1;
  EXPECT_FALSE(ParseCommandLine(2, argv, out, err, exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(out.str(), expected) << "refresh " << QUORVEL_HELP_TEXT
                                 << " with: LC_ALL=C build/quorvel-batch --help >" << QUORVEL_HELP_TEXT;
}

// Every line of the help fits a terminal of 80 columns.
TEST(HelpTextTest, LinesFitEightyColumns) {
  const char* argv[] = {"quorvel-batch", "--help"};
  std::ostringstream out, err;
  int exitCode = -1;
  ParseCommandLine(2, argv, out, err, exitCode);
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
}

struct TWrapCase {
  const char* Name;
  std::string Text;
  size_t Indent;
  size_t Width;
  std::string Wrapped;
};

std::ostream& operator<<(std::ostream& out, const TWrapCase& item) { return out << item.Name; }

class WrapTextTest : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(WrapTextTest, BreaksAtBlanksWithinTheWidth) {
  EXPECT_EQ(WrapText(GetParam().Text, GetParam().Indent, GetParam().Width), GetParam().Wrapped);
}

// Width 20 from column 0 or 10: a line holds up to 20 - indent characters.
INSTANTIATE_TEST_SUITE_P(
    HelpFormatter, WrapTextTest,
    ::testing::Values(
        TWrapCase{"Empty", "", 0, 20, ""},
        TWrapCase{"FitsOnOneLine", "resize to SIZE", 0, 20, "resize to SIZE"},
        TWrapCase{"EndsExactlyAtTheWidth", "aaaaa bbbbb cccccccc", 0, 20, "aaaaa bbbbb cccccccc"},
        TWrapCase{"OneColumnOverBreaksBeforeTheWord", "aaaaa bbbbb ccccccccc", 0, 20, "aaaaa bbbbb\nccccccccc"},
        TWrapCase{"ContinuationLinesIndented", "work on N files at once", 10, 20, "work on N\n          files at\n          once"},
        TWrapCase{"RunsOfBlanksBecomeOne", "a   b \t c", 0, 20, "a b c"},
        TWrapCase{"LineBreakStartsANewLine", "first\nsecond", 4, 20, "first\n    second"},
        TWrapCase{"BlankLineKept", "first\n\nsecond", 0, 20, "first\n\nsecond"},
        TWrapCase{"LongWordStandsAlone", "a abcdefghijklmnopqrstuvwxyz b", 0, 20,
                  "a\nabcdefghijklmnopqrstuvwxyz\nb"},
        TWrapCase{"LongWordFirst", "abcdefghijklmnopqrstuvwxyz b", 10, 20,
                  "abcdefghijklmnopqrstuvwxyz\n          b"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
