// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct TIntCase {
  const char* Text;
  std::optional<int32_t> Value;  // nullopt: refused
};

// Lets a failing case be reported by its quoted text, so that blanks at either end can be seen.
std::ostream& operator<<(std::ostream& out, const TIntCase& c) { return out << '"' << c.Text << '"'; }

class StrToIntTest : public ::testing::TestWithParam<TIntCase> {};

TEST_P(StrToIntTest, ParsesTheIntegerSyntax) {
  const TIntCase& c = GetParam();
  // No case in the table expects 12345, so a parse that reports success without storing a result
  // fails the comparison below.
  int32_t value = 12345;
  EXPECT_EQ(TryStrToInt(c.Text, value), c.Value.has_value());
  if (c.Value) {
    EXPECT_EQ(value, *c.Value);
    EXPECT_EQ(StrToInt(c.Text), *c.Value);
  } else {
    EXPECT_THROW(StrToInt(c.Text), EConvertError);
  }
}

// Leading blanks are skipped, but a trailing blank or a leading tab is refused. A sign comes
// before the hexadecimal prefix, so "-$10" is -16 and "$-1" is refused. Decimal text must fit the
// signed range, while hexadecimal may use all 32 bits and wraps: "$FFFFFFFF" is -1 and
// "$100000000" is too large. Size is judged by value, not by digit count, as the zeros before 12
// show. Cases are named by index because test names cannot hold characters such as "$" or "-".
INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntTest,
    ::testing::Values(TIntCase{"640", 640}, TIntCase{" 640", 640}, TIntCase{"   -5", -5},
                      TIntCase{"640 ", std::nullopt}, TIntCase{"$280", 640}, TIntCase{"-5", -5},
                      TIntCase{"+7", 7}, TIntCase{"", std::nullopt}, TIntCase{" ", std::nullopt},
                      TIntCase{"x1F", 31}, TIntCase{"X1f", 31}, TIntCase{"0X10", 16}, TIntCase{"0x10", 16},
                      TIntCase{"-$10", -16}, TIntCase{"-0x10", -16}, TIntCase{"2147483647", 2147483647},
                      TIntCase{"2147483648", std::nullopt}, TIntCase{"-2147483648", INT32_MIN},
                      TIntCase{"-2147483649", std::nullopt}, TIntCase{"$FFFFFFFF", -1},
                      TIntCase{"$80000000", INT32_MIN}, TIntCase{"$100000000", std::nullopt},
                      TIntCase{"0000000000000000000012", 12}, TIntCase{"99999999999999999999", std::nullopt},
                      TIntCase{"$", std::nullopt}, TIntCase{"0x", std::nullopt}, TIntCase{"-", std::nullopt},
                      TIntCase{"$-1", std::nullopt}, TIntCase{"1.0", std::nullopt}, TIntCase{"12a", std::nullopt},
                      TIntCase{"0x1G", std::nullopt}, TIntCase{"\t1", std::nullopt},
                      TIntCase{"1e3", std::nullopt}),
    [](const ::testing::TestParamInfo<TIntCase>& info) { return "Case" + std::to_string(info.index); });

TEST(SysUtilsTest, StrToIntErrorQuotesTheText) {
  // The text is quoted exactly as given: the blank after 640 stays inside the quotes, and empty
  // text gives two quotes with nothing between.
  for (const std::string text : {"", "640 ", "abc"}) {
    try {
      StrToInt(text);
      FAIL() << "no error for '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + text + "' is not a valid integer value");
    }
  }
}

// The slash stays with the folder part, so path and name joined give the input back. Without a
// slash the path is empty, and after a final slash the name is.
TEST(SysUtilsTest, SplitsPathsAtTheLastSlash) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.jpg"), "/a/b/");
  EXPECT_EQ(ExtractFileName("/a/b/c.jpg"), "c.jpg");
  EXPECT_EQ(ExtractFilePath("c.jpg"), "");
  EXPECT_EQ(ExtractFileName("c.jpg"), "c.jpg");
  EXPECT_EQ(ExtractFileName("/a/"), "");
}

TEST(SysUtilsTest, LowerCaseAsciiLeavesOtherBytes) {
  // The last two bytes are a capital E with acute accent in UTF-8; its small form would end in A9,
  // so an unchanged 89 shows that only A to Z are converted.
  EXPECT_EQ(LowerCaseAscii("PHOTO.JPG \xC3\x89"), "photo.jpg \xC3\x89");
}

struct TShownCase {
  const char* Message;
  const char* Shown;
};

std::ostream& operator<<(std::ostream& out, const TShownCase& item) { return out << '"' << item.Message << '"'; }

class ShownErrorTextTest : public ::testing::TestWithParam<TShownCase> {};

// The text of the window's error box and of quorvel-batch's per-file errors: a full stop
// follows a message whose last byte sorts after "." (0x2E).
TEST_P(ShownErrorTextTest, FullStopOnlyAfterALastCharacterAboveTheDot) {
  EXPECT_EQ(ShownErrorText(GetParam().Message), GetParam().Shown);
}

// The cases sit close around the dot: "-" (0x2D) gets no full stop, "." itself is not doubled, and
// "/" (0x2F) gets one. Bytes must compare as unsigned, since as a signed char the final A9 of the
// accented case would be negative and sort below the dot. An empty message has no last byte and
// stays empty.
INSTANTIATE_TEST_SUITE_P(
    Errors, ShownErrorTextTest,
    ::testing::Values(TShownCase{"abc", "abc."}, TShownCase{"abc.", "abc."}, TShownCase{"x!", "x!"},
                      TShownCase{"", ""}, TShownCase{"a)", "a)"}, TShownCase{"a-", "a-"}, TShownCase{"a,", "a,"},
                      TShownCase{"a ", "a "}, TShownCase{"a\"", "a\""}, TShownCase{"a/", "a/."},
                      TShownCase{"a0", "a0."}, TShownCase{"a?", "a?."}, TShownCase{"A", "A."},
                      TShownCase{"a~", "a~."}, TShownCase{"done.", "done."},
                      TShownCase{"JPEG error #1", "JPEG error #1."},
                      // Bytes from 128 up sort after it too.
                      TShownCase{"caf\xc3\xa9", "caf\xc3\xa9."},
                      TShownCase{"'' is not a valid integer value", "'' is not a valid integer value."},
                      TShownCase{"Unable to write to quorvel.ini", "Unable to write to quorvel.ini."}));

}  // namespace
