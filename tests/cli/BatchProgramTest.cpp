// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch as a script sees it: exit codes, messages, the settings it starts
// from, entry lists with odd names, results that do not depend on -j, and Ctrl-C.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "CliTestSupport.h"
#include "FileStep.h"
#include "ImageOps.h"
#include "Picture.h"
#include "SysUtils.h"

namespace {

using clitest::RunBatch;
using clitest::TBatchProcess;
using TTexts = std::vector<std::string>;

// Every file of a folder tree by its path relative to the folder, with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // The link test comes first because is_regular_file follows links. A link to a file would
    // otherwise be stored with its target's bytes, and a link replaced by a plain copy would go
    // unnoticed. Folders get no entry, so an empty one does not show.
    if (entry.is_symlink()) {
      contents[std::filesystem::relative(entry.path(), folder)] = "-> " + std::filesystem::read_symlink(entry).string();
    } else if (entry.is_regular_file()) {
      contents[std::filesystem::relative(entry.path(), folder)] = ReadText(entry.path());
    }
  }
  return contents;
}

class BatchProgramTest : public ::testing::Test {
protected:
  // Writes the picture into Work and returns its full path, ready to be an argument of RunBatch.
  std::string Picture(const std::string& name, int width = 120, int height = 90, int seed = 0) {
    MakePicture(Work / name, width, height, seed);
    return Work / name;
  }

  // What the per-file step itself makes of a copy of path with these options.
  std::string Expected(const std::string& path, const TRunOptions& options) {
    // The step runs inside the test process on a copy, so path stays as it is. Callers must ask
    // before they start the program, which rewrites path in place; afterwards the step would run
    // on a finished file.
    TTempFolder scratch;
    std::filesystem::copy_file(path, scratch / "p.jpg");
    TFileStepHooks hooks;
    ProcessFile(FixRunPlan(options, LocalToday(), 96), scratch / "p.jpg", nullptr, hooks);
    return ReadText(scratch / "p.jpg");
  }

  static TRunOptions MediumHello() {
    TRunOptions options;
    options.Resize = true;
    options.Size = TSizeChoice::Medium;
    options.Caption = true;
    options.CaptionText = "Hello";
    return options;
  }

  // Settings live apart from the pictures, so Work.Names() lists just what a run leaves beside
  // them. Each test hands Config.Path() to RunBatch, and a settings file takes effect when written
  // there as quorvel.ini.
  TTempFolder Config;
  TTempFolder Work;
};

TEST_F(BatchProgramTest, RewritesEveryFileAsTheStepDoesAndExitsZero) {
  const std::string a = Picture("a.jpg", 320, 240), b = Picture("b.jpg", 240, 320, 5);
  // Taken before the run, while both files still hold their first bytes.
  const std::string expectedA = Expected(a, MediumHello()), expectedB = Expected(b, MediumHello());
  const auto result = RunBatch({"--size", "medium", "--caption", "Hello", a, b}, "", Config.Path());
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadText(a), expectedA);
  EXPECT_EQ(ReadText(b), expectedB);
  // Medium is 800 x 600 for a landscape picture; b is 240 x 320, so width and height change
  // places.
  EXPECT_EQ(StoredSize(b), std::make_pair(600, 800)) << "portrait turned";
  // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
  // The text stops before the elapsed time, which differs from run to run.
  EXPECT_EQ(result.Err.rfind("quorvel-batch: 2 done, 0 skipped, 0 failed, ", 0), 0u) << result.Err;
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_FALSE(std::filesystem::exists(Config / "quorvel.ini")) << "the settings file is never written";
}

// Options start from the saved ones; --no-settings from nothing ticked.
TEST_F(BatchProgramTest, SavedOptionsApplyUnlessNoSettings) {
  // size1=1 stands for TSizeChoice::Small below. The backup is missing from the options given to
  // Expected, as it is checked through orig-a.jpg instead.
  const std::string saved =
      "[Options]\nbackupimage=1\nresizeimage=1\nsize1=1\ncaption=1\ncaption_text=Saved\n";
  WriteText(Config / "quorvel.ini", saved);
  const std::string a = Picture("a.jpg", 800, 600);
  const std::string original = ReadText(a);
  TRunOptions options;
  options.Resize = true;
  options.Size = TSizeChoice::Small;
  options.Caption = true;
  options.CaptionText = "Saved";
  const std::string expected = Expected(a, options);

  auto result = RunBatch({"--quiet", a}, "", Config.Path());
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "") << "--quiet prints failures only";
  EXPECT_EQ(ReadText(a), expected);
  EXPECT_EQ(ReadText(Work / "orig-a.jpg"), original);
  EXPECT_EQ(ReadText(Config / "quorvel.ini"), saved);

  // The settings file still asks for backup, resizing and a caption, so unchanged bytes and no
  // orig-b.jpg show that none of the three was taken from it.
  const std::string b = Picture("b.jpg");
  const std::string bBefore = ReadText(b);
  result = RunBatch({"--no-settings", b}, "", Config.Path());
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadText(b), bBefore) << "nothing ticked: nothing to do";
  EXPECT_FALSE(std::filesystem::exists(Work / "orig-b.jpg"));
}

// One row of the table below: Settings becomes the whole quorvel.ini, Arguments go before the
// picture's path, and Message is the expected text without program name and line end.
struct TBadCustomCase {
  const char* Name;
  const char* Settings;
  TTexts Arguments;
  const char* Message;
};

// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TBadCustomCase& item) { return out << item.Name; }

// WithParamInterface is added by hand because TestWithParam brings its own Test base, which would
// clash with the one BatchProgramTest already has.
class BadCustomSizeProgramTest : public BatchProgramTest, public ::testing::WithParamInterface<TBadCustomCase> {};

// A custom size that is no whole number fails before any file is touched, exit 2.
TEST_P(BadCustomSizeProgramTest, FailsBeforeAnyFileIsTouched) {
  WriteText(Config / "quorvel.ini", GetParam().Settings);
  const std::string a = Picture("a.jpg");
  const std::string before = ReadText(a);
  TTexts arguments = GetParam().Arguments;
  arguments.push_back(a);
  const auto result = RunBatch(arguments, "", Config.Path());
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Err, std::string("quorvel-batch: ") + GetParam().Message + "\n");
  EXPECT_EQ(ReadText(a), before);
  // Each case asks for a backup, by option or by setting, so an orig-a.jpg here would betray that
  // work on the file had begun.
  EXPECT_EQ(Work.Names(), std::set<std::string>{"a.jpg"});
}

// In "abcx600" the part before the x is the width, and it is the one named in the message. In the
// second case the width 640 is fine and the height 4.5 fails. The names may hold letters, digits
// and underscores only, as they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Program, BadCustomSizeProgramTest,
    ::testing::Values(
        TBadCustomCase{"FromTheCommandLine", "", {"--backup", "--size", "abcx600"}, "'abc' is not a valid integer value"},
        TBadCustomCase{"FromTheSettings", "[Options]\nbackupimage=1\nsize4=1\nsize_w=640\nsize_h=4.5\n", {},
                       "'4.5' is not a valid integer value"},
        // As in the window, also with resizing off.
        TBadCustomCase{"FromTheSettingsResizeOff", "[Options]\nresizeimage=0\nsize4=1\n", {"--backup"},
                       "'' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A failing file is reported as "PATH: message" and left as it was; the others are
// done; exit 1. Entries that fail the file test are counted as skipped.
TEST_F(BatchProgramTest, FailingFileAmongGoodOnesIsReportedAndLeftAsItWas) {
  const std::string a = Picture("a.jpg"), c = Picture("c.jpg", 90, 120);
  WriteText(Work / "bad.jpg", "this is no JPEG data");
  WriteText(Work / "notes.txt", "text");
  // The expected text is fetched by making the same resize fail in this process, so the JPEG
  // library's wording is not fixed here. If nothing were thrown, message would stay empty and the
  // comparison below would fail.
  std::string message;
  try {
    TPictureHolder probe(0, 0);
    ResizeImage(probe, Work / "bad.jpg", 64, 48);
  } catch (const Exception& e) {
    message = ShownErrorText(e.Message());
  }
  const auto result =
      RunBatch({"--no-settings", "--size", "64x48", "-j", "2", a, Work / "bad.jpg", Work / "notes.txt", c,
                Work / "missing.jpg"},
               "", Config.Path());
  EXPECT_EQ(result.ExitCode, 1);
  // The tail is taken from the output itself, because the elapsed time is not known beforehand.
  // What is checked is that the failure line comes first and that nothing stands between it and
  // the summary; the skipped files get no line of their own.
  EXPECT_EQ(result.Err, Work / "bad.jpg" + ": " + message + "\n" +
                            result.Err.substr(result.Err.find("quorvel-batch: ")));
  // The 50 characters end just after the time and the first letter of the next word. The two
  // skipped entries are notes.txt and missing.jpg.
  EXPECT_EQ(result.Err.substr(result.Err.find("quorvel-batch: "), 50),
            "quorvel-batch: 2 done, 2 skipped, 1 failed, 0:00 e");
  EXPECT_EQ(ReadText(Work / "bad.jpg"), "this is no JPEG data");
  EXPECT_EQ(StoredSize(a), std::make_pair(64, 48));
  // c is 90 x 120, so the 64 x 48 asked for is turned to 48 x 64.
  EXPECT_EQ(StoredSize(c), std::make_pair(48, 64));
  EXPECT_TRUE(HiddenNames(Work.Path()).empty());
}

// Names with blanks, line breaks and bytes that are no UTF-8, from standard input.
TEST_F(BatchProgramTest, FilesFromStandardInputWithNulSeparators) {
  // A hex escape takes in as many hex digits as follow it, so the blank and the dot after the
  // escapes matter: a letter from a to f there would change the byte. The leading blank of the
  // last name must survive reading.
  const TTexts names = {"with blank.jpg", "line\nbreak.jpg", "\xff\xfe latin1 \xe9.jpg", " lead.jpg"};
  std::string input;
  for (const std::string& name : names) {
    Picture(name);
    // The NUL is added as a string of length one, since appending the literal "\0" would add
    // nothing. The last name gets its NUL too.
    input += Work / name + std::string(1, '\0');
  }
  // The line ends in CR LF. If the CR stayed on the name, the file would not be found and its size
  // would not change below.
  WriteText(Work / "list.txt", Work / "other.jpg" + "\r\n");
  Picture("other.jpg");
  const auto result = RunBatch({"--no-settings", "--size", "small", "-0", "--files-from", "-"}, input, Config.Path());
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  for (const std::string& name : names) EXPECT_EQ(StoredSize(Work / name), std::make_pair(640, 480)) << name;

  // One per line; a list that cannot be read is bad usage.
  const auto listed = RunBatch({"--no-settings", "--size", "small", "--files-from", Work / "list.txt"}, "",
                               Config.Path());
  EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
  EXPECT_EQ(StoredSize(Work / "other.jpg"), std::make_pair(640, 480));
  // Exit 2 marks bad usage, unlike the 1 given when single files fail, and the message must name
  // the list.
  const auto missing = RunBatch({"--files-from", Work / "none.txt"}, "", Config.Path());
  EXPECT_EQ(missing.ExitCode, 2);
  EXPECT_NE(missing.Err.find(Work / "none.txt"), std::string::npos) << missing.Err;
}

// On a terminal the progress line is drawn in place and cleared before the summary;
// --quiet draws none.
TEST_F(BatchProgramTest, ProgressLineOnATerminal) {
  const std::string a = Picture("a.jpg"), b = Picture("b.jpg");
  const auto result = clitest::RunBatchOnTerminal({"--no-settings", "--size", "small", "-j", "1", a, b},
                                                  Config.Path());
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // The escape sequence clears from the cursor to the end of the line, so a shorter text leaves no
  // remains of a longer one. Before the first file is done there is no time estimate, hence none
  // is expected here.
  EXPECT_EQ(result.Err.rfind("\r0/2 files, 0 failed\033[K", 0), 0u) << result.Err;
  EXPECT_NE(result.Err.find("\r2/2 files, 0 failed, "), std::string::npos) << result.Err;
  // Checks the order in one piece: the last progress text with its estimate, then a return and a
  // clear, then the summary starting in the first column.
  EXPECT_NE(result.Err.find(" left\033[K\r\033[Kquorvel-batch: 2 done, 0 skipped, 0 failed, "), std::string::npos)
      << result.Err;

  const auto quiet = clitest::RunBatchOnTerminal({"--no-settings", "-q", a, b}, Config.Path());
  EXPECT_EQ(quiet.ExitCode, 0);
  EXPECT_EQ(quiet.Err, "");
}

TEST_F(BatchProgramTest, DryRunListsAndTouchesNothing) {
  const std::string a = Picture("a.jpg");
  // Taken over the whole folder, so a new backup or leftover would show as well as a changed
  // picture.
  const auto before = Contents(Work.Path());
  // x.txt is never created. It is listed as skipped, and the exit code stays 0.
  const auto result = RunBatch({"--no-settings", "-n", "--backup", "--size", "small", "--caption", "Hi", a,
                                Work / "x.txt"},
                               "", Config.Path());
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Out, a + ": back up to " + Work / "orig-a.jpg" + ", resize to 640 x 480, stamp \"Hi\" at 12 pt\n" +
                            Work / "x.txt" + ": skipped (no existing .jpg or jpeg file)\n");
  EXPECT_EQ(Contents(Work.Path()), before);
  // Without --backup and --caption the line has neither part, so the fit, enlarge and filter words
  // stand alone.
  const auto fit = RunBatch({"--no-settings", "-n", "--size", "small", "--fit", "--no-enlarge", "--filter", "smooth", a},
                            "", Config.Path());
  EXPECT_EQ(fit.Out, a + ": fit in 640 x 480, not enlarged, smooth filter\n");
}

// Two runs with the backup on, then --restore twice: back to the camera's picture, one
// run at a time; a file without a backup fails alone and stays as it is.
TEST_F(BatchProgramTest, RestoreWalksBackRunByRun) {
  const std::string a = Picture("a.jpg"), b = Picture("b.jpg", 120, 90, 1);
  const std::string original = ReadText(a), lonely = ReadText(b);
  // Fatal on failure, as the later steps build on it: now a.jpg is 80 x 60 and orig-a.jpg holds
  // the first bytes.
  ASSERT_EQ(RunBatch({"--no-settings", "--backup", "--size", "80x60", a}, "", Config.Path()).ExitCode, 0);
  const std::string resized = ReadText(a);
  // A dry run in between shows the coming shift of names while changing nothing, so the real run
  // after it starts from the same state.
  EXPECT_EQ(RunBatch({"--no-settings", "-n", "--backup", a}, "", Config.Path()).Out,
            a + ": keep the earlier backup as " + Work / "orig-a.~1~.jpg" + ", back up to " + Work / "orig-a.jpg\n");
  // The older backup moves to orig-a.~1~.jpg and orig-a.jpg takes the 80 x 60 picture. The plain
  // name thus holds the newest backup.
  ASSERT_EQ(RunBatch({"--no-settings", "--backup", "--caption", "Hi", a}, "", Config.Path()).ExitCode, 0);
  EXPECT_EQ(ReadText(Work / "orig-a.jpg"), resized);
  EXPECT_EQ(ReadText(Work / "orig-a.~1~.jpg"), original);

  // The plan tells of the missing backup of b but exits 0; the real run below reports it as a
  // failure and exits 1.
  const auto plan = RunBatch({"--restore", "-n", a, b}, "", Config.Path());
  EXPECT_EQ(plan.ExitCode, 0);
  EXPECT_EQ(plan.Out, a + ": restore from " + Work / "orig-a.jpg" + ", then " + Work / "orig-a.~1~.jpg" +
                          " becomes " + Work / "orig-a.jpg\n" + b + ": No backup \"" + Work / "orig-b.jpg" +
                          "\" to restore from\n");

  const auto first = RunBatch({"--restore", "-q", a, b}, "", Config.Path());
  EXPECT_EQ(first.ExitCode, 1);
  EXPECT_EQ(first.Err, b + ": No backup \"" + Work / "orig-b.jpg" + "\" to restore from.\n");
  EXPECT_EQ(ReadText(a), resized);
  EXPECT_EQ(ReadText(b), lonely);
  // With the newest backup used up, the numbered one has moved to the plain name, ready for the
  // next --restore.
  EXPECT_EQ(ReadText(Work / "orig-a.jpg"), original);

  EXPECT_EQ(RunBatch({"--restore", a}, "", Config.Path()).ExitCode, 0);
  EXPECT_EQ(ReadText(a), original);
  // The last backup is kept after it has been restored, so orig-a.jpg is still there, while no
  // numbered name is left.
  EXPECT_EQ(Contents(Work.Path()), (std::map<std::string, std::string>{
                                       {"a.jpg", original}, {"orig-a.jpg", original}, {"b.jpg", lonely}}));
}

// The bytes written never depend on -j: duplicates, other names, links and a file
// listed with its own backup name run in list order.
TEST_F(BatchProgramTest, OneJobAndFourJobsGiveTheSameBytes) {
  TTempFolder one, four;
  // Several entries depend on earlier ones. orig-a.jpg does not exist until a.jpg has been backed
  // up, and orig-orig-a.jpg not until orig-a.jpg has been. sub/../c.jpg, link.jpg and c.jpg lead
  // to one file. orig-e.jpg starts as plain text and holds a picture only once e.jpg has been
  // done. Run out of order, such entries would be skipped, fail or give other bytes.
  const TTexts list = {"a.jpg", "b.jpg", "orig-a.jpg", "a.jpg", "sub/../c.jpg", "link.jpg", "orig-b.jpg",
                       "d.jpg", "orig-orig-a.jpg", "c.jpg", "e.jpg", "b.jpg", "f.txt", "orig-e.jpg", "g.jpg"};
  for (const TTempFolder* folder : {&one, &four}) {
    std::filesystem::create_directory(*folder / "sub");
    const char* pictures[] = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    for (int i = 0; i < 5; ++i) MakePicture(*folder / pictures[i], 200 + 40 * i, 150 + 10 * i, i);
    WriteText(*folder / "orig-e.jpg", "an older backup");
    WriteText(*folder / "g.jpg", "no JPEG data");
    WriteText(*folder / "f.txt", "text");
    // The relative target makes the link point inside its own folder and read the same in both
    // Contents maps; an absolute one would differ.
    std::filesystem::create_symlink("c.jpg", *folder / "link.jpg");
  }
  TTexts arguments = {"--no-settings", "--backup", "--size", "160x120", "--caption", "Hi"};
  arguments.insert(arguments.end(), list.begin(), list.end());
  TTexts withOne = arguments, withFour = arguments;
  withOne.insert(withOne.begin(), {"-j", "1"});
  withFour.insert(withFour.begin(), {"-j", "4"});
  // The names are relative and the folder is passed as the last argument, so both runs get the
  // same list and the caption and messages see the same names.
  const auto first = RunBatch(withOne, "", Config.Path(), one.Path());
  const auto second = RunBatch(withFour, "", Config.Path(), four.Path());
  EXPECT_EQ(first.ExitCode, second.ExitCode);
  EXPECT_EQ(first.ExitCode, 1) << "g.jpg holds no picture: " << first.Err;
  const auto contents = Contents(one.Path());
  EXPECT_EQ(contents, Contents(four.Path()));
  // This name comes about only when orig-orig-a.jpg was there at its turn, so it proves that the
  // chain of backups was really worked through and the two folders are not merely equal in having
  // skipped it.
  EXPECT_TRUE(contents.count("orig-orig-orig-a.jpg"));
}

// --fit keeps the aspect inside the box (turned for a portrait picture); with
// --no-enlarge a picture inside the box keeps its size: untouched without a caption,
// captioned at its size with one. The smooth filter gives the same bytes with -j 1 and
// -j 3.
TEST_F(BatchProgramTest, FitNoEnlargeAndSmoothFilter) {
  TTempFolder one, three;
  const std::pair<const char*, std::pair<int, int>> pictures[] = {
      {"wide.jpg", {600, 200}}, {"tall.jpg", {150, 400}}, {"small.jpg", {60, 40}}, {"prime.jpg", {331, 17}}};
  for (const TTempFolder* folder : {&one, &three}) {
    int seed = 0;
    for (const auto& [name, size] : pictures) MakePicture(*folder / name, size.first, size.second, seed++);
    // Not in names, so the two runs below leave it alone. The copy in three later serves as the
    // untouched original.
    MakePicture(*folder / "captioned.jpg", 60, 40, 9);
  }
  const std::string small = ReadText(one / "small.jpg");
  TTexts names = {"wide.jpg", "tall.jpg", "small.jpg", "prime.jpg"};
  TTexts arguments = {"--no-settings", "--size", "160x120", "--fit", "--no-enlarge", "--filter", "smooth"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  TTexts withOne = arguments, withThree = arguments;
  withOne.insert(withOne.begin(), {"-j", "1"});
  withThree.insert(withThree.begin(), {"-j", "3"});
  const auto first = RunBatch(withOne, "", Config.Path(), one.Path());
  const auto second = RunBatch(withThree, "", Config.Path(), three.Path());
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  ASSERT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_EQ(Contents(one.Path()), Contents(three.Path()));
  // The tighter side decides: 160/600 is less than 120/200, and 200 * 160/600 = 53.3 gives 53.
  EXPECT_EQ(StoredSize(one / "wide.jpg"), std::make_pair(160, 53));
  // In the turned box 160/400 = 0.4 is the smaller ratio, so 150 x 400 becomes 60 x 160.
  EXPECT_EQ(StoredSize(one / "tall.jpg"), std::make_pair(60, 160)) << "the box turned to 120 x 160";
  // Compared by bytes, as a picture merely stored again at its own size would not count as
  // untouched.
  EXPECT_EQ(ReadText(one / "small.jpg"), small);
  // 17 * 160/331 = 8.2 gives 8.
  EXPECT_EQ(StoredSize(one / "prime.jpg"), std::make_pair(160, 8));
  const auto captioned = RunBatch({"--no-settings", "--size", "small", "--fit", "--no-enlarge", "--caption", "Hi",
                                   "captioned.jpg"},
                                  "", Config.Path(), one.Path());
  ASSERT_EQ(captioned.ExitCode, 0) << captioned.Err;
  EXPECT_EQ(StoredSize(one / "captioned.jpg"), std::make_pair(60, 40));
  EXPECT_NE(ReadText(one / "captioned.jpg"), ReadText(three / "captioned.jpg")) << "the caption still applies";
  // Without the new options the bytes are the window's.
  MakePicture(one / "plain.jpg", 300, 200, 4);
  const std::string expected = Expected(one / "plain.jpg", MediumHello());
  // Naming the nearest filter must give the same bytes as the step run with options that set no
  // filter.
  ASSERT_EQ(RunBatch({"--no-settings", "--size", "medium", "--caption", "Hello", "--filter", "nearest", "plain.jpg"},
                     "", Config.Path(), one.Path())
                .ExitCode,
            0);
  EXPECT_EQ(ReadText(one / "plain.jpg"), expected);
}

// Runs the same job twice: to the end on copies in Reference, which gives the finished bytes, and
// then on the files in Work, where a signal breaks in. Old and New hold both states by file name,
// so that each file can be judged after the break.
class InterruptTest : public BatchProgramTest {
protected:
  // The run must still have files waiting when the signal arrives. With fewer or smaller pictures
  // it could end first, and the tests would see no file left old.
  static constexpr int Count = 24;

  void SetUp() override {
    for (int i = 0; i < Count; ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      Files.push_back(Picture(name, 1600, 1200, i));
      Old[name] = ReadText(Work / name);
      std::filesystem::copy_file(Work / name, Reference / name);
    }
    TTexts arguments = Arguments();
    for (int i = 0; i < Count; ++i) arguments.push_back(Reference / ("p" + std::to_string(i) + ".jpg"));
    // A failure here is fatal, so GoogleTest does not run the test body with an incomplete New.
    ASSERT_EQ(RunBatch(arguments, "", Config.Path()).ExitCode, 0);
    for (const auto& [name, bytes] : Old) New[name] = ReadText(Reference / name);
  }

  // Shared by both runs on purpose: with other options the finished files in Work would not match
  // New.
  static TTexts Arguments() { return {"--no-settings", "-j", "2", "--size", "800x600", "--caption", "Hello"}; }

  // Starts a run and waits until its first file has changed.
  std::unique_ptr<TBatchProcess> StartAndWaitForTheFirstFile() {
    TTexts arguments = Arguments();
    arguments.insert(arguments.end(), Files.begin(), Files.end());
    auto process = std::make_unique<TBatchProcess>(arguments, "", Config.Path());
    // The limit keeps a run that never changes a file from hanging the test; the process is
    // returned in that case too, and the checks after it then decide.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && ChangedFiles() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return process;
  }

  int ChangedFiles() const {
    int changed = 0;
    // Sizes are compared rather than bytes, as this is asked every few milliseconds. A rewritten
    // file of equal length is not counted, which can only lengthen the wait. file_size throws for
    // a missing name, so the run must never leave a gap while it replaces a file.
    for (const auto& [name, bytes] : Old) changed += std::filesystem::file_size(Work / name) != bytes.size();
    return changed;
  }

  // Every file wholly old or wholly new, no temporary file; the number left old.
  int ExpectEveryFileOldOrNew() {
    int old = 0;
    for (const auto& [name, bytes] : Old) {
      const std::string now = ReadText(Work / name);
      // New is read with [], which could insert, so this method is not const. The check is not
      // fatal, so each broken file gets named.
      EXPECT_TRUE(now == bytes || now == New[name]) << name;
      old += now == bytes;
    }
    EXPECT_EQ(HiddenNames(Work.Path()), TTexts{});
    EXPECT_EQ(Work.Names().size(), static_cast<size_t>(Count));
    return old;
  }

  // Kept apart from Work, whose names are counted and must come to exactly Count.
  TTempFolder Reference;
  TTexts Files;
  std::map<std::string, std::string> Old, New;
};

// Ctrl-C: no new file, the files under way finish, the summary, exit 130.
TEST_F(InterruptTest, FirstInterruptFinishesTheFilesUnderWay) {
  auto process = StartAndWaitForTheFirstFile();
  process->Signal(SIGINT);
  const auto result = process->Wait();
  EXPECT_EQ(result.ExitCode, 130) << result.Err;
  EXPECT_NE(result.Err.find("interrupted"), std::string::npos) << result.Err;
  // At least one file must still be old; a run that ignored the signal would have finished them.
  EXPECT_GT(ExpectEveryFileOldOrNew(), 0) << "the run stopped early";
}

// A second Ctrl-C ends at once: the files under way keep their old content.
TEST_F(InterruptTest, SecondInterruptEndsAtOnce) {
  auto process = StartAndWaitForTheFirstFile();
  process->Signal(SIGINT);
  // Another signal than the first, because two equal ones sent so close together may merge into
  // one while pending. SIGTERM thus counts as the second interrupt.
  process->Signal(SIGTERM);
  const auto result = process->Wait();
  // 130 is 128 plus 2, the number of SIGINT, and it is expected even though SIGTERM came last.
  EXPECT_EQ(result.ExitCode, 130) << result.Err;
  EXPECT_GT(ExpectEveryFileOldOrNew(), 0);
}

}  // namespace
