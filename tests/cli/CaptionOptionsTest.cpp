// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch's caption options: what they parse to, the usage they refuse, and what
// a run and a dry run say of the lossless caption and of caption fields.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

#include "CaptionOptions.h"
#include "CliTestSupport.h"
#include "CommandLine.h"

using clitest::RunBatch;

namespace {

using TArguments = std::vector<std::string>;

// Puts the arguments between the program's name and one picture, as main would get them. The
// picture matters: a command line without files is refused too, and that refusal would hide the
// one a case is after. The error text is handed over just when asked for.
std::optional<TCommandLine> Parse(TArguments arguments, int& exitCode, std::string* errors = nullptr) {
  arguments.insert(arguments.begin(), "quorvel-batch");
  arguments.push_back("a.jpg");
  std::vector<const char*> argv;
  // The pointers borrow from the strings in arguments, so both insertions have to come first: a
  // vector that grows later may move its strings and leave argv dangling.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  auto line = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, exitCode);
  if (errors) *errors = err.str();
  return line;
}

// Name becomes the end of the test's name, so it has to be unique among the cases and made of
// letters, digits and underscores.
struct TRefusedCase {
  const char* Name;
  TArguments Arguments;
};

// Without this operator GoogleTest would print a failing case as raw bytes.
std::ostream& operator<<(std::ostream& out, const TRefusedCase& c) { return out << c.Name; }

class CaptionUsageTest : public ::testing::TestWithParam<TRefusedCase> {};

// exitCode starts at -1, a value that is not ExitUsage, so the check passes just when the parser
// has set the code itself. rfind with position 0 can match at the very start alone, which makes it
// a "starts with" test.
TEST_P(CaptionUsageTest, RefusedAsBadUsage) {
  int exitCode = -1;
  std::string errors;
  EXPECT_FALSE(Parse(GetParam().Arguments, exitCode, &errors));
  EXPECT_EQ(exitCode, ExitUsage);
  EXPECT_EQ(errors.rfind("quorvel-batch: ", 0), 0u) << errors;
}

// Several rows sit next to an accepted value: "none" is refused as a letter colour but taken as a
// background, and margin -1 is refused where 0 is taken. LosslessWithNoEnlarge gives --lossless
// last, so the conflict has to be found whatever the order of the options.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CaptionUsageTest,
    ::testing::Values(TRefusedCase{"LosslessWithSize", {"--lossless", "--size", "small"}},
                      TRefusedCase{"LosslessWithFit", {"--lossless", "--fit"}},
                      TRefusedCase{"LosslessWithNoEnlarge", {"--no-enlarge", "--lossless"}},
                      TRefusedCase{"LosslessWithFilter", {"--lossless", "--filter", "smooth"}},
                      TRefusedCase{"AlignWithoutLossless", {"--lossless-align"}},
                      TRefusedCase{"AlignWithoutBackground",
                                   {"--lossless", "--lossless-align", "--caption-background", "none"}},
                      TRefusedCase{"UnknownCorner", {"--caption-corner", "middle"}},
                      TRefusedCase{"UnknownColour", {"--caption-color", "bluish"}},
                      TRefusedCase{"ShortHexColour", {"--caption-color", "#fff"}},
                      TRefusedCase{"NoneIsNoLetterColour", {"--caption-color", "none"}},
                      TRefusedCase{"ZeroSize", {"--caption-size", "0"}},
                      TRefusedCase{"PercentAboveAll", {"--caption-size", "101%"}},
                      TRefusedCase{"SizeNoNumber", {"--caption-size", "big"}},
                      TRefusedCase{"NegativeMargin", {"--caption-margin", "-1"}},
                      TRefusedCase{"RestoreWithLossless", {"--restore", "--lossless"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The mixed spellings are deliberate input: "Bottom-Right", "GoldenRod" and "None" show that
// corners, colour names and the word for no background are read in any letter case.
TEST(CaptionOptionsTest, ParsesIntoTheRunsStyle) {
  int exitCode = -1;
  const auto line = Parse({"--lossless", "--lossless-align", "--caption-corner", "Bottom-Right", "--caption-size", "2.5%",
                           "--caption-color", "GoldenRod", "--caption-background", "#102030", "--caption-margin", "0",
                           "--caption-fields"},
                          exitCode);
  // ASSERT rather than EXPECT, because the lines below look into the optional, which must not be
  // done when it is empty.
  ASSERT_TRUE(line);
  const TBatchChoices& batch = line->Batch;
  EXPECT_TRUE(batch.Lossless);
  EXPECT_TRUE(batch.LosslessAlign);
  EXPECT_TRUE(batch.CaptionFields);
  EXPECT_EQ(batch.CaptionStyle.Corner, TCaptionCorner::BottomRight);
  // 2.5 has an exact binary form, so plain equality holds; a value such as 2.3 would need care
  // about rounding.
  EXPECT_EQ(batch.CaptionStyle.SizePercent, 2.5);
  EXPECT_EQ(batch.CaptionStyle.Text, (TRGB{218, 165, 32}));
  // Two hexadecimal digits a channel: #102030 gives 0x10, 0x20 and 0x30, that is 16, 32 and 48.
  EXPECT_EQ(batch.CaptionStyle.Background, (TRGB{0x10, 0x20, 0x30}));
  EXPECT_FALSE(batch.CaptionStyle.NoBackground);
  EXPECT_EQ(batch.CaptionStyle.Margin, 0);
  const auto letters = Parse({"--caption-background", "None"}, exitCode);
  ASSERT_TRUE(letters);
  EXPECT_TRUE(letters->Batch.CaptionStyle.NoBackground);
  // Without them, the window's caption.
  const auto plain = Parse({}, exitCode);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->Batch.CaptionStyle.IsWindows());
  EXPECT_FALSE(plain->Batch.Lossless);
}

// Colour counts just for valid texts; the refused rows leave it at {}.
struct TColourCase {
  const char* Text;
  bool Valid;
  TRGB Colour;
};

std::ostream& operator<<(std::ostream& out, const TColourCase& c) { return out << c.Text; }

class ParseColourTest : public ::testing::TestWithParam<TColourCase> {};

// The colour starts as 1, 2, 3, which no row expects. A parser that said yes without writing a
// colour would therefore fail even for "Black", whose zeros a blank start would have matched by
// chance.
TEST_P(ParseColourTest, CssNamesAndHex) {
  TRGB colour{1, 2, 3};
  EXPECT_EQ(ParseColour(GetParam().Text, colour), GetParam().Valid);
  if (GetParam().Valid) {
    EXPECT_EQ(colour, GetParam().Colour);
  }
}

// The two bad hexadecimal rows fail for different reasons: "#12345" is a digit short, while
// "#12345g" has the right length and a letter that is no digit.
INSTANTIATE_TEST_SUITE_P(Colours, ParseColourTest,
                         ::testing::Values(TColourCase{"white", true, {255, 255, 255}},
                                           TColourCase{"Black", true, {0, 0, 0}},
                                           // CSS's own where X11's differ.
                                           TColourCase{"gray", true, {128, 128, 128}},
                                           TColourCase{"green", true, {0, 128, 0}},
                                           TColourCase{"rebeccapurple", true, {102, 51, 153}},
                                           TColourCase{"#1a2B3c", true, {0x1a, 0x2b, 0x3c}},
                                           TColourCase{"#12345", false, {}}, TColourCase{"#12345g", false, {}},
                                           TColourCase{"", false, {}}, TColourCase{"light blue", false, {}}),
                         [](const auto& info) {
                           // Test names allow letters, digits and underscores, so other characters
                           // become "_": "#1a2B3c" gives "Colour__1a2B3c". The prefix keeps the
                           // empty text's name from being empty. The cast is needed because
                           // isalnum is undefined for negative char values.
                           std::string name;
                           for (char c : std::string(info.param.Text)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return "Colour_" + name;
                         });

class CaptionRunTest : public ::testing::Test {
protected:
  // --no-settings goes first, so that a test here depends on its own arguments. A test that needs
  // saved settings has to call RunBatch itself.
  clitest::TProcessResult Run(TArguments arguments) {
    arguments.insert(arguments.begin(), "--no-settings");
    return RunBatch(arguments, "", Config.Path());
  }

  TTempFolder Config;
  TTempFolder Work;
};

// A file the caption cannot be painted into the blocks of is named with the reason,
// in the dry run and the run, and counted in the summary.
TEST_F(CaptionRunTest, NamesTheFilesEncodedWhole) {
  // The same picture size twice, once with CMYK colours, so that the colours alone decide which
  // path a file takes.
  const std::string plain = Work / "plain.jpg", cmyk = Work / "cmyk.jpg";
  WriteAll(plain, EncodeFixture(64, 48));
  TFixtureOptions options;
  options.Cmyk = true;
  WriteAll(cmyk, EncodeFixture(64, 48, options));
  // The dry run comes first, while both files are still as written, and ends with 0 even though
  // the real run below fails for the CMYK file.
  const auto dry = Run({"-n", "--lossless", "--caption", "X", plain, cmyk});
  EXPECT_EQ(dry.ExitCode, 0);
  EXPECT_NE(dry.Out.find(plain + ": stamp \"X\" at 18 pt, in the caption's blocks only\n"), std::string::npos)
      << dry.Out;
  EXPECT_NE(dry.Out.find(cmyk + ": stamp \"X\" at 18 pt, encoded whole: CMYK or RGB colours\n"), std::string::npos)
      << dry.Out;
  const auto run = Run({"--lossless", "--caption", "X", plain, cmyk});
  // The usual path refuses CMYK as it always did; the run says which path it was.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("quorvel-batch: " + cmyk + ": no lossless caption (CMYK or RGB colours); the picture takes the usual path"), std::string::npos)
      << run.Err;
  // The line break before the path ties this to a line that starts with the file's name, the
  // failure itself. The note checked above has "quorvel-batch: " before the path and cannot match
  // here.
  EXPECT_NE(run.Err.find("\n" + cmyk + ": "), std::string::npos) << run.Err;
  // One file of the two: the plain picture kept its lossless caption and is not counted.
  EXPECT_NE(run.Err.find("quorvel-batch: 1 file took the usual path instead of a lossless caption\n"), std::string::npos)
      << run.Err;
}

// A resize ticked in the saved options takes the usual path, which the run says.
TEST_F(CaptionRunTest, SavedResizeIsNotedAndCounted) {
  // The settings are read from here because RunBatch points XDG_CONFIG_HOME at Config. The
  // fixture's Run would pass --no-settings, and the saved resize would then play no part.
  WriteText(Config / "quorvel.ini", "[Options]\nresizeimage=1\nsize1=1\n");
  const std::string photo = Work / "photo.jpg";
  WriteAll(photo, EncodeFixture(64, 48));
  const auto run = RunBatch({"--lossless", "--caption", "X", photo}, "", Config.Path());
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("quorvel-batch: " + photo + ": no lossless caption (it is resized); the picture takes the usual path"), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("quorvel-batch: 1 file took the usual path instead of a lossless caption\n"), std::string::npos)
      << run.Err;
}

// The same files give the same bytes with one worker or two.
TEST_F(CaptionRunTest, LosslessResultDoesNotDependOnWorkers) {
  // Two sets with equal content, since each run writes its captions into the files it is given;
  // the second run must not start from the first one's results.
  TArguments files1, files2;
  for (int i = 0; i < 4; ++i) {
    // Widths 96, 103, 110 and 117: the first is a multiple of the 8-pixel JPEG block, the others
    // end inside a block.
    const TBytes bytes = EncodeFixture(96 + i * 7, 64);
    for (const char* set : {"1", "2"}) {
      const std::string path = Work / (std::string(set) + "-" + std::to_string(i) + ".jpg");
      WriteAll(path, bytes);
      (set[0] == '1' ? files1 : files2).push_back(path);
    }
  }
  // Both runs share one argument list, so that the number of jobs and the set of files are the
  // sole differences.
  auto run = [&](const char* jobs, const TArguments& files) {
    TArguments arguments = {"-j", jobs, "--lossless", "--caption", "Pier", "--caption-corner", "bottom-left"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return Run(arguments).ExitCode;
  };
  // These have to stop the test: if both runs failed and left their files alone, the sets would
  // still be equal and the comparison below would pass for nothing.
  ASSERT_EQ(run("1", files1), 0);
  ASSERT_EQ(run("2", files2), 0);
  for (size_t i = 0; i < files1.size(); ++i) EXPECT_EQ(ReadAll(files1[i]), ReadAll(files2[i])) << files1[i];
}

// A picture smaller than the caption fails with the sizes named and stays as it was.
TEST_F(CaptionRunTest, TooSmallPictureFails) {
  const std::string small = Work / "small.jpg";
  const TBytes bytes = EncodeFixture(40, 30);
  WriteAll(small, bytes);
  const auto run = Run({"--caption", "A long caption", "--caption-size", "20", small});
  EXPECT_EQ(run.ExitCode, 1);
  // The text looked for ends at the bracket, so the picture's size is fixed and the caption's
  // measured size is left open.
  EXPECT_NE(run.Err.find(small + ": The picture (40 x 30) is too small for the caption ("), std::string::npos)
      << run.Err;
  EXPECT_EQ(ReadAll(small), bytes);
}

// Files whose caption fields were missing are counted.
TEST_F(CaptionRunTest, CountsFilesWithMissingFields) {
  const std::string photo = Work / "photo.jpg";
  WriteAll(photo, EncodeFixture(160, 120));
  const auto dry = Run({"-n", "--caption-fields", "--caption", "{name} {camera}", photo});
  // {name} gives the file's name without its extension and {camera} gives nothing. "photo", a
  // blank and an empty text would make "photo "; the expected stamp has no blank at its end.
  EXPECT_NE(dry.Out.find(photo + ": stamp \"photo\" at 18 pt\n"), std::string::npos) << dry.Out;
  const auto run = Run({"--caption-fields", "--caption", "{name} {camera}", photo});
  // A missing field is reported but is no failure, so the run still ends with 0.
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("quorvel-batch: 1 file lacked a caption field, left empty\n"), std::string::npos) << run.Err;
}

}  // namespace
