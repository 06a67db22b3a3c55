// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line of quorvel-batch: --size's forms, options over saved settings, bad
// usage, and the entry lists.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

#include "CommandLine.h"
#include "FileList.h"

namespace {

// Width and Height are texts because the options keep what was typed, bad numbers included. Where
// Accepted is false, the fields after it are not looked at.
struct TSizeOptionCase {
  const char* Text;
  bool Accepted;
  TSizeChoice Size;
  const char* Width;
  const char* Height;
};

// The quotation marks keep the empty text visible in a failure message.
std::ostream& operator<<(std::ostream& out, const TSizeOptionCase& item) { return out << '"' << item.Text << '"'; }

class SizeOptionTest : public ::testing::TestWithParam<TSizeOptionCase> {};

// A preset, or W x H in the window's integer syntax, split where both sides read.
TEST_P(SizeOptionTest, PresetOrWidthByHeight) {
  // Starts empty, so that the check below can show that a refused text leaves no half-made
  // override behind.
  TOptionOverrides overrides;
  ASSERT_EQ(ParseSizeOption(GetParam().Text, overrides), GetParam().Accepted);
  if (!GetParam().Accepted) {
    EXPECT_TRUE(overrides.empty());
    return;
  }
  // Laid over default options, not saved ones, so a preset's empty width and height show that it
  // sets neither text.
  const TRunOptions options = ApplyOverrides(TRunOptions{}, overrides);
  EXPECT_TRUE(options.Resize);
  EXPECT_EQ(options.Size, GetParam().Size);
  EXPECT_EQ(options.CustomWidth, GetParam().Width);
  EXPECT_EQ(options.CustomHeight, GetParam().Height);
}

// "0x140x0xC8" has three places to split: the first x would leave "0" and "140x0xC8", which is no
// number, while the second gives 0x140 and 0xC8, 320 by 200. "800" has no x to split at and is
// refused, but "800x" is accepted with an empty height. The cases get numbers for names, as texts
// such as "$320x$C8" are not allowed in test names.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, SizeOptionTest,
    ::testing::Values(TSizeOptionCase{"small", true, TSizeChoice::Small, "", ""},
                      TSizeOptionCase{"Medium", true, TSizeChoice::Medium, "", ""},
                      TSizeOptionCase{"LARGE", true, TSizeChoice::Large, "", ""},
                      TSizeOptionCase{"800x600", true, TSizeChoice::Custom, "800", "600"},
                      TSizeOptionCase{"800X600", true, TSizeChoice::Custom, "800", "600"},
                      TSizeOptionCase{"$320x$C8", true, TSizeChoice::Custom, "$320", "$C8"},
                      // "x" also starts a hexadecimal number.
                      TSizeOptionCase{"0x140x0xC8", true, TSizeChoice::Custom, "0x140", "0xC8"},
                      TSizeOptionCase{"x140xC8", true, TSizeChoice::Custom, "x140", "C8"},
                      // Bad numbers are kept, so that the run names them as the window does.
                      TSizeOptionCase{"abcx600", true, TSizeChoice::Custom, "abc", "600"},
                      TSizeOptionCase{"800x", true, TSizeChoice::Custom, "800", ""},
                      TSizeOptionCase{"huge", false, TSizeChoice::None, "", ""},
                      TSizeOptionCase{"800", false, TSizeChoice::None, "", ""},
                      TSizeOptionCase{"", false, TSizeChoice::None, "", ""}));

// --- options over the saved settings ------------------------------------------------

struct TOverrideCase {
  // Ends the test's name, so it must be unique among the cases and hold letters, digits and
  // underscores alone.
  const char* Name;
  std::vector<std::string> Arguments;
  TRunOptions Expected;
};

// Lets a failure show the case's name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const TOverrideCase& item) { return out << item.Name; }

class OverrideTest : public ::testing::TestWithParam<TOverrideCase> {};

// Every switch is on and every text filled, so an option that turns something off or replaces a
// text makes a visible difference. The values go in by position and several are of the same type:
// two of them swapped would still compile.
TRunOptions Saved() {
  return TRunOptions{true, "MM/DD/YY", true, "Saved", true, TSizeChoice::Custom, "300", "200", true};
}

// Changes a fresh copy of Saved(), so that a row states just what its option should alter. The
// test compares whole option sets, and everything a row does not name is thereby expected to stay.
TRunOptions SavedWith(const std::function<void(TRunOptions&)>& change) {
  TRunOptions options = Saved();
  change(options);
  return options;
}

// An option given overrides the saved value; one not given keeps it.
TEST_P(OverrideTest, GivenOptionsOverrideTheSavedOnes) {
  // The pointers borrow from the case's own strings, which outlive the test's body. The picture
  // added at the end is needed, as a command line without files is refused.
  std::vector<const char*> argv = {"quorvel-batch"};
  for (const std::string& argument : GetParam().Arguments) argv.push_back(argument.c_str());
  argv.push_back("a.jpg");
  std::ostringstream out, err;
  int exitCode = -1;
  const auto line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, exitCode);
  // Has to stop the test on a refusal, since the next line reads the result; the parser's message
  // tells why.
  ASSERT_TRUE(line) << err.str();
  // Parsing yields just the options given; laying them over the saved ones is a step of its own,
  // and the outcome of both together is compared.
  EXPECT_EQ(ApplyOverrides(Saved(), line->Overrides), GetParam().Expected);
}

// A preset leaves the saved 300 and 200 in place, though Size no longer points to them. "64x48"
// changes the two texts alone, because the saved Size is Custom already. The caption's blanks at
// both ends have to survive.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, OverrideTest,
    ::testing::Values(
        TOverrideCase{"NothingGiven", {}, Saved()},
        TOverrideCase{"PresetSize", {"--size", "medium"},
                      SavedWith([](TRunOptions& o) { o.Size = TSizeChoice::Medium; })},
        TOverrideCase{"CustomSizeReplacesTheTexts", {"--size", "64x48"},
                      SavedWith([](TRunOptions& o) { o.CustomWidth = "64", o.CustomHeight = "48"; })},
        TOverrideCase{"NoResizeKeepsTheSize", {"--no-resize"}, SavedWith([](TRunOptions& o) { o.Resize = false; })},
        TOverrideCase{"Date", {"--date", "DD.MM.yyyy"},
                      SavedWith([](TRunOptions& o) { o.DatePattern = "DD.MM.yyyy"; })},
        TOverrideCase{"NoDateKeepsThePattern", {"--no-date"},
                      SavedWith([](TRunOptions& o) { o.DateCaption = false; })},
        TOverrideCase{"Caption", {"--caption", " two words "},
                      SavedWith([](TRunOptions& o) { o.CaptionText = " two words "; })},
        TOverrideCase{"NoCaption", {"--no-caption"}, SavedWith([](TRunOptions& o) { o.Caption = false; })},
        TOverrideCase{"NoBackup", {"--no-backup"}, SavedWith([](TRunOptions& o) { o.Backup = false; })},
        TOverrideCase{"EverythingOff", {"--no-resize", "--no-date", "--no-caption", "--no-backup"},
                      SavedWith([](TRunOptions& o) { o.Resize = o.DateCaption = o.Caption = o.Backup = false; })}),
    [](const auto& info) { return std::string(info.param.Name); });

// Covers both ways of ending without a run: 0 for a request that was answered, 2 for bad usage.
struct TUsageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  int ExitCode;
};

std::ostream& operator<<(std::ostream& out, const TUsageCase& item) { return out << item.Name; }

class UsageTest : public ::testing::TestWithParam<TUsageCase> {};

// Unlike OverrideTest, no picture is added here, so that NoFiles can be tested; a row that needs
// one brings its own.
TEST_P(UsageTest, ExitCodeOfTheCommandLine) {
  std::vector<const char*> argv = {"quorvel-batch"};
  for (const std::string& argument : GetParam().Arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  int exitCode = -1;
  const auto line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, exitCode);
  // No command line comes back even for --help, where the code is 0. A caller has to take an empty
  // result as "stop with exitCode", not as an error.
  EXPECT_FALSE(line);
  EXPECT_EQ(exitCode, GetParam().ExitCode);
  // A refusal goes to the error stream under the program's name, while help and version have to
  // write to the output stream.
  if (exitCode == 2) {
    EXPECT_EQ(err.str().rfind("quorvel-batch: ", 0), 0u) << err.str();
  } else {
    EXPECT_FALSE(out.str().empty());
  }
}

// The --restore rows name a picture, so that the clash of options is what gets refused and not the
// lack of a file. The same holds for UnknownFilter.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageTest,
    ::testing::Values(TUsageCase{"Help", {"--help"}, 0}, TUsageCase{"Version", {"--version"}, 0},
                      TUsageCase{"NoFiles", {"--size", "small"}, 2},
                      TUsageCase{"UnknownOption", {"--colour"}, 2}, TUsageCase{"BadSize", {"--size", "huge"}, 2},
                      TUsageCase{"SizeAndNoResize", {"--size", "small", "--no-resize"}, 2},
                      TUsageCase{"ZeroJobs", {"-j", "0"}, 2}, TUsageCase{"JobsNoNumber", {"-j", "many"}, 2},
                      TUsageCase{"DpiZero", {"--dpi", "0"}, 2}, TUsageCase{"DateWithoutFormat", {"--date"}, 2},
                      // An undo makes no picture: what a run would do has no place beside it.
                      TUsageCase{"RestoreWithSize", {"--restore", "--size", "small", "a.jpg"}, 2},
                      TUsageCase{"RestoreWithBackup", {"--restore", "--backup", "a.jpg"}, 2},
                      TUsageCase{"RestoreWithNoCaption", {"--restore", "--no-caption", "a.jpg"}, 2},
                      TUsageCase{"RestoreWithFit", {"--restore", "--fit", "a.jpg"}, 2},
                      TUsageCase{"UnknownFilter", {"--filter", "bicubic", "a.jpg"}, 2},
                      TUsageCase{"FilterWithoutName", {"--filter"}, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// --fit, --no-enlarge and --filter are the command line's own; the filter's name in any
// letter case; a name it does not know is named back.
TEST(CommandLineTest, FitNoEnlargeAndFilter) {
  std::ostringstream out, err;
  int exitCode = -1;
  // These arrays have no null at their end, so the count passed with each call must match its
  // array: 2, 6, 3 and 4.
  const char* plain[] = {"quorvel-batch", "a.jpg"};
  const auto defaults = ParseCommandLine(2, plain, out, err, exitCode);
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->Fit);
  EXPECT_FALSE(defaults->NoEnlarge);
  EXPECT_EQ(defaults->Filter, TResizeFilter::Nearest);
  const char* given[] = {"quorvel-batch", "--fit", "--no-enlarge", "--filter", "Smooth", "a.jpg"};
  const auto line = ParseCommandLine(6, given, out, err, exitCode);
  ASSERT_TRUE(line) << err.str();
  EXPECT_TRUE(line->Fit);
  EXPECT_TRUE(line->NoEnlarge);
  EXPECT_EQ(line->Filter, TResizeFilter::Smooth);
  // The form with "=" is one argument, so the count is 3 where the spaced form would need 4.
  const char* nearest[] = {"quorvel-batch", "--filter=nearest", "a.jpg"};
  EXPECT_EQ(ParseCommandLine(3, nearest, out, err, exitCode)->Filter, TResizeFilter::Nearest);
  const char* bad[] = {"quorvel-batch", "--filter", "cubic", "a.jpg"};
  // A stream of its own, so that the message found can come from this call alone.
  std::ostringstream badErr;
  EXPECT_FALSE(ParseCommandLine(4, bad, out, badErr, exitCode));
  EXPECT_NE(badErr.str().find("'cubic' is not nearest or smooth"), std::string::npos) << badErr.str();
}

// "-b.jpg" would be read as an option if it stood before "--". The files on both sides of it end
// up in one list, in the order given, and the name after --files-from is kept apart from them.
TEST(CommandLineTest, FilesAfterDoubleDashMayStartWithADash) {
  const char* argv[] = {"quorvel-batch", "-j", "3", "--files-from", "list", "a.jpg", "--", "-b.jpg"};
  std::ostringstream out, err;
  int exitCode = -1;
  const auto line = ParseCommandLine(8, argv, out, err, exitCode);
  ASSERT_TRUE(line) << err.str();
  EXPECT_EQ(line->Jobs, 3u);
  EXPECT_EQ(line->FileLists, std::vector<std::string>{"list"});
  EXPECT_EQ(line->Files, (std::vector<std::string>{"a.jpg", "-b.jpg"}));
}

// --- entry lists -------------------------------------------------------------------

struct TSplitCase {
  // The name stands in for the text in messages and test names, since the texts hold line breaks,
  // NULs and bytes that are not UTF-8.
  const char* Name;
  std::string Text;
  bool Nul;
  std::vector<std::string> Entries;
};

// Prints the name alone, which keeps those bytes out of the test's output.
std::ostream& operator<<(std::ostream& out, const TSplitCase& item) { return out << item.Name; }

class SplitEntriesTest : public ::testing::TestWithParam<TSplitCase> {};

// Nul chooses the separator: NUL when true, the line break when false. The comparison is byte for
// byte.
TEST_P(SplitEntriesTest, EntriesKeepTheirBytes) {
  EXPECT_EQ(SplitEntries(GetParam().Text, GetParam().Nul), GetParam().Entries);
}

using namespace std::string_literals;

// Texts with a NUL need the s suffix: without it the string would end at the first NUL, and
// "c\r.jpg" would be lost. A digit right after \0 would be read as part of the escape, so such an
// entry has to start with something else. The separator at the end adds no empty entry: two NULs
// give two names. A carriage return is dropped before a line break but kept in a NUL list, where
// it belongs to the name.
INSTANTIATE_TEST_SUITE_P(
    Lists, SplitEntriesTest,
    ::testing::Values(TSplitCase{"Lines", "a.jpg\nb c.jpg\n", false, {"a.jpg", "b c.jpg"}},
                      TSplitCase{"NoFinalLineBreak", "a.jpg\nb.jpg", false, {"a.jpg", "b.jpg"}},
                      TSplitCase{"EmptyLinesDropped", "\n\na.jpg\n\n", false, {"a.jpg"}},
                      TSplitCase{"CarriageReturnDropped", "a.jpg\r\nb.jpg\r\n", false, {"a.jpg", "b.jpg"}},
                      TSplitCase{"BlanksKept", " a.jpg \n", false, {" a.jpg "}},
                      TSplitCase{"NulKeepsLineBreaks", "a\nb.jpg\0c\r.jpg\0"s, true, {"a\nb.jpg", "c\r.jpg"}},
                      TSplitCase{"NonUtf8Bytes", "\xff\xfe.jpg\0"s, true, {"\xff\xfe.jpg"}},
                      TSplitCase{"Empty", "", true, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
