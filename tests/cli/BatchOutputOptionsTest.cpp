// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-batch's options of what a result is and where it goes: the qualities, the
// metadata kept, the date taken as the caption's day, another output folder. Each run
// as a script runs it; fixtures' metadata is written with the metadata library.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "CliTestSupport.h"

namespace {

using clitest::RunBatch;
using TArguments = std::vector<std::string>;
using TMetadata = std::map<std::string, std::string>;

// A photo as a camera leaves it: EXIF with camera, dates, exposure, orientation, size,
// GPS and a thumbnail; XMP with a title, an orientation, a size and a GPS position;
// IPTC; a comment. Stored 160 x 120 and shown turned (orientation 6): 120 x 160.
const TFixtureMetadata CameraMetadata = {
    {
        {"Exif.Image.Make", "Quorvel Test Camera"},
        {"Exif.Image.Model", "QT-1"},
        {"Exif.Image.Orientation", "6"},
        {"Exif.Photo.DateTimeOriginal", "2021:07:04 10:30:00"},
        {"Exif.Photo.DateTimeDigitized", "2021:07:05 11:00:00"},
        {"Exif.Photo.ExposureTime", "1/125"},
        {"Exif.Photo.FNumber", "28/10"},
        {"Exif.Photo.ISOSpeedRatings", "200"},
        {"Exif.Photo.PixelXDimension", "160"},
        {"Exif.Photo.PixelYDimension", "120"},
        {"Exif.GPSInfo.GPSVersionID", "2 2 0 0"},
        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
        {"Exif.GPSInfo.GPSLatitude", "52/1 31/1 12/1"},
        {"Exif.GPSInfo.GPSLongitudeRef", "E"},
        {"Exif.GPSInfo.GPSLongitude", "13/1 24/1 0/1"},
        {"Xmp.dc.title", "lang=x-default Harbour at dawn"},
        {"Xmp.tiff.Orientation", "6"},
        {"Xmp.exif.PixelXDimension", "160"},
        {"Xmp.exif.PixelYDimension", "120"},
        {"Xmp.exif.GPSLatitude", "52,31.2N"},
        {"Xmp.exif.GPSLongitude", "13,24.0E"},
        {"Iptc.Application2.City", "Berlin"},
        {"Iptc.Application2.Keywords", "harbour"},
    },
    EncodeFixture(32, 24),
    "Taken from the pier",
};

bool IsGps(const std::string& key) { return key.find("GPS") != std::string::npos; }

class BatchOutputOptionsTest : public ::testing::Test {
protected:
  std::string Photo(const std::string& name, const TFixtureMetadata& metadata, int width = 160, int height = 120) {
    MakePicture(Work / name, width, height);
    WriteMetadata(Work / name, metadata);
    return Work / name;
  }

  // quorvel-batch with the settings of a fresh user.
  clitest::TProcessResult Run(TArguments arguments) {
    arguments.insert(arguments.begin(), "--no-settings");
    return RunBatch(arguments, "", Config.Path());
  }

  TTempFolder Config;
  TTempFolder Work;
};

// --quality sets the resized picture's quality, --caption-quality the captioned one's;
// the last operation's quality is the file's.
struct TQualityCase {
  std::string Name;
  TArguments Arguments;
  int Quality;
};

class QualityOptionTest : public BatchOutputOptionsTest, public ::testing::WithParamInterface<TQualityCase> {};

TEST_P(QualityOptionTest, FileIsWrittenAtTheQualityAsked) {
  const std::string path = Photo("q.jpg", {});
  TArguments arguments = GetParam().Arguments;
  arguments.push_back(path);
  const auto result = Run(arguments);
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(LumaQuantTable(path), StandardLumaQuantTable(GetParam().Quality));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QualityOptionTest,
    ::testing::Values(TQualityCase{"ResizeByDefault", {"--size", "64x48"}, 60},
                      TQualityCase{"ResizeAsked", {"--size", "64x48", "--quality", "75"}, 75},
                      TQualityCase{"ResizeLowest", {"--size", "64x48", "--quality", "1"}, 1},
                      TQualityCase{"ResizeHighest", {"--size", "64x48", "--quality", "100"}, 100},
                      TQualityCase{"CaptionByDefault", {"--caption", "Hi"}, 90},
                      TQualityCase{"CaptionAsked", {"--caption", "Hi", "--caption-quality", "50"}, 50},
                      TQualityCase{"CaptionIgnoresResizeQuality", {"--caption", "Hi", "--quality", "20"}, 90},
                      TQualityCase{"BothCaptionLast",
                                   {"--size", "64x48", "--caption", "Hi", "--quality", "30", "--caption-quality", "70"},
                                   70}),
    [](const auto& info) { return info.param.Name; });

// Bad values of every new option stop the program before any file is touched.
struct TUsageCase {
  std::string Name;
  TArguments Arguments;
  std::string Message;  // what standard error starts with
};

class OutputOptionsUsageTest : public BatchOutputOptionsTest, public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(OutputOptionsUsageTest, RefusedWithExitTwo) {
  const std::string path = Photo("u.jpg", CameraMetadata);
  const TBytes before = ReadAll(path);
  TArguments arguments = GetParam().Arguments;
  for (std::string& argument : arguments) {
    if (argument.rfind("WORK/", 0) == 0) argument = Work / argument.substr(5);
  }
  arguments.push_back(path);
  const auto result = Run(arguments);
  EXPECT_EQ(result.ExitCode, 2);
  std::string expected = GetParam().Message;
  if (const size_t at = expected.find("WORK/"); at != std::string::npos) expected.replace(at, 5, Work.Path() + "/");
  EXPECT_EQ(result.Err.rfind("quorvel-batch: " + expected, 0), 0u) << result.Err;
  EXPECT_EQ(ReadAll(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOptionsUsageTest,
    ::testing::Values(
        TUsageCase{"QualityZero", {"--size", "small", "--quality", "0"}, "--quality: Value 0 not in range"},
        TUsageCase{"QualityAbove", {"--size", "small", "--quality", "101"}, "--quality: Value 101 not in range"},
        TUsageCase{"QualityNoNumber", {"--size", "small", "--quality", "high"}, "--quality: Value high not in range"},
        TUsageCase{"CaptionQualityZero", {"--caption", "x", "--caption-quality", "0"}, "--caption-quality: Value 0"},
        TUsageCase{"DateFromOther", {"--date", "DD", "--date-from", "yesterday"}, "--date-from: yesterday not in {taken,today}"},
        TUsageCase{"KeepGpsAlone", {"--size", "small", "--keep-gps"}, "--keep-gps requires --keep-metadata"},
        TUsageCase{"OverwriteAlone", {"--size", "small", "--overwrite"}, "--overwrite requires --output-dir"},
        TUsageCase{"BackupWithOutputDir",
                   {"--size", "small", "--backup", "--output-dir", "WORK/out"},
                   "--backup and --output-dir exclude each other"},
        TUsageCase{"OutputDirEmpty", {"--size", "small", "--output-dir", ""}, "--output-dir: the folder's name is empty"},
        TUsageCase{"OutputDirOntoAFile",
                   {"--size", "small", "--output-dir", "WORK/u.jpg"},
                   "Cannot create folder \"WORK/u.jpg\". Not a directory"},
        TUsageCase{"OutputDirUnderAFile",
                   {"--size", "small", "--output-dir", "WORK/u.jpg/out"},
                   "Cannot create folder \"WORK/u.jpg/out\". Not a directory"}),
    [](const auto& info) { return info.param.Name; });

// --keep-metadata: every tag the photo had comes through but the GPS ones, the
// orientation 1 and the size the result's; no thumbnail. --keep-gps keeps GPS too.
// Without either, nothing of it (the window's bytes).
struct TMetadataCase {
  std::string Name;
  TArguments Arguments;
  bool Kept;
  bool GpsKept;
  std::pair<int, int> Size;  // of the result, as stored
};

class MetadataOptionTest : public BatchOutputOptionsTest, public ::testing::WithParamInterface<TMetadataCase> {};

TEST_P(MetadataOptionTest, TagsComeThroughAsAsked) {
  const std::string path = Photo("m.jpg", CameraMetadata);
  const TMetadata before = ReadMetadata(path);
  TArguments arguments = GetParam().Arguments;
  arguments.push_back(path);
  const auto result = Run(arguments);
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  ASSERT_EQ(StoredSize(path), GetParam().Size);
  const TMetadata after = ReadMetadata(path);
  if (!GetParam().Kept) {
    EXPECT_EQ(after, TMetadata{}) << "the window's run keeps none of it";
    return;
  }
  const std::map<std::string, std::string> changed = {
      {"Exif.Image.Orientation", "1"},
      {"Xmp.tiff.Orientation", "1"},
      {"Exif.Photo.PixelXDimension", std::to_string(GetParam().Size.first)},
      {"Exif.Photo.PixelYDimension", std::to_string(GetParam().Size.second)},
      {"Xmp.exif.PixelXDimension", std::to_string(GetParam().Size.first)},
      {"Xmp.exif.PixelYDimension", std::to_string(GetParam().Size.second)},
  };
  // Pointers to directories: their offsets change with the block's layout.
  const std::set<std::string> pointers = {"Exif.Image.ExifTag", "Exif.Image.GPSTag"};
  for (const auto& [key, value] : before) {
    const bool thumbnail = key == "Thumbnail" || key.rfind("Exif.Thumbnail.", 0) == 0;
    const bool gone = thumbnail || (IsGps(key) && !GetParam().GpsKept);
    SCOPED_TRACE(key);
    if (gone) {
      EXPECT_EQ(after.count(key), 0u);
    } else if (pointers.count(key)) {
      EXPECT_EQ(after.count(key), 1u);
    } else if (changed.count(key)) {
      EXPECT_EQ(after.count(key) ? after.at(key) : "(none)", changed.at(key));
    } else {
      EXPECT_EQ(after.count(key) ? after.at(key) : "(none)", value);
    }
  }
  for (const auto& [key, value] : after) {
    EXPECT_EQ(before.count(key), 1u) << "new: " << key << " " << value;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MetadataOptionTest,
    ::testing::Values(
        TMetadataCase{"NoneByDefault", {"--size", "64x48", "--caption", "Hi"}, false, false, {48, 64}},
        TMetadataCase{"ResizeAndCaption", {"--size", "64x48", "--caption", "Hi", "--keep-metadata"}, true, false, {48, 64}},
        TMetadataCase{"ResizeOnly", {"--size", "64x48", "--keep-metadata"}, true, false, {48, 64}},
        TMetadataCase{"CaptionOnlyTurnsThePicture", {"--caption", "Hi", "--keep-metadata"}, true, false, {120, 160}},
        TMetadataCase{"WithGps", {"--size", "64x48", "--keep-metadata", "--keep-gps"}, true, true, {48, 64}}),
    [](const auto& info) { return info.param.Name; });

// Metadata that cannot be read fails the file with a clear message, and the file keeps
// all it had: dropping it silently would lose what the user asked to keep.
TEST_F(BatchOutputOptionsTest, DamagedExifBlockFailsTheFileAndLeavesItAlone) {
  TFixtureOptions options;
  // A TIFF header whose first directory lies far beyond the block.
  options.ExifPayload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0x00, 0x00, 0x00, 0x10, 0, 0};
  WriteAll(Work / "broken.jpg", EncodeFixture(64, 48, options));
  const TBytes before = ReadAll(Work / "broken.jpg");
  const auto result = Run({"--size", "32x24", "--keep-metadata", Work / "broken.jpg"});
  EXPECT_EQ(result.ExitCode, 1);
  const std::string start = Work / "broken.jpg" + ": Cannot read the metadata of \"" + Work / "broken.jpg" + "\": ";
  EXPECT_EQ(result.Err.rfind(start, 0), 0u) << result.Err;
  EXPECT_EQ(ReadAll(Work / "broken.jpg"), before);
  EXPECT_EQ(Work.Names(), std::set<std::string>{"broken.jpg"});
}

// --date-from taken stamps the day the photo was taken: the bytes of the same run with
// that day typed as the caption. A photo without one fails, untouched.
struct TDateCase {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Tags;
  std::string Typed;    // the caption that gives the same bytes; empty: the file fails
  std::string Failure;  // the message after "<path>: ", with PATH for the path
};

class DateFromOptionTest : public BatchOutputOptionsTest, public ::testing::WithParamInterface<TDateCase> {};

TEST_P(DateFromOptionTest, CaptionTakesTheDayTheMetadataStates) {
  const std::string taken = Photo("taken.jpg", {GetParam().Tags, {}, ""});
  const std::string typed = Work / "typed.jpg";
  std::filesystem::copy_file(taken, typed);
  const TBytes before = ReadAll(taken);
  const auto result = Run({"--size", "64x48", "--date", "DD.MM.yyyy", "--caption", "Pier", "--date-from", "taken", taken});
  if (GetParam().Typed.empty()) {
    EXPECT_EQ(result.ExitCode, 1);
    std::string message = GetParam().Failure;
    message.replace(message.find("PATH"), 4, taken);
    EXPECT_EQ(result.Err.rfind(taken + ": " + message + "\n", 0), 0u) << result.Err;
    EXPECT_EQ(ReadAll(taken), before);
    return;
  }
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const auto plain = Run({"--size", "64x48", "--caption", GetParam().Typed, typed});
  ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
  EXPECT_EQ(ReadAll(taken), ReadAll(typed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateFromOptionTest,
    ::testing::Values(
        TDateCase{"Original", {{"Exif.Photo.DateTimeOriginal", "2021:07:04 10:30:00"}}, "4.7.2021 Pier", ""},
        TDateCase{"DigitizedWithoutOriginal", {{"Exif.Photo.DateTimeDigitized", "1999:12:31 23:59:59"}},
                  "31.12.1999 Pier", ""},
        TDateCase{"OriginalBeforeDigitized",
                  {{"Exif.Photo.DateTimeOriginal", "2020:02:29 08:00:00"},
                   {"Exif.Photo.DateTimeDigitized", "2020:03:01 08:00:00"}},
                  "29.2.2020 Pier", ""},
        TDateCase{"BlankOriginalMeansUnknown",
                  {{"Exif.Photo.DateTimeOriginal", "    :  :     :  :  "},
                   {"Exif.Photo.DateTimeDigitized", "2019:05:06 07:08:09"}},
                  "6.5.2019 Pier", ""},
        TDateCase{"DateWithoutTime", {{"Exif.Photo.DateTimeOriginal", "2018:01:02"}}, "2.1.2018 Pier", ""},
        TDateCase{"NoExif", {{"Xmp.dc.title", "lang=x-default Nothing else"}}, "", "No date taken in \"PATH\""},
        TDateCase{"OnlyTheFileDate", {{"Exif.Image.DateTime", "2017:03:04 05:06:07"}}, "", "No date taken in \"PATH\""},
        TDateCase{"ZerosMeanUnknown", {{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"}}, "",
                  "No date taken in \"PATH\""},
        TDateCase{"WrongSeparators", {{"Exif.Photo.DateTimeOriginal", "2021-07-04 10:30:00"}}, "",
                  "The date taken in \"PATH\" is not a date: \"2021-07-04 10:30:00\""},
        TDateCase{"NoSuchDay", {{"Exif.Photo.DateTimeOriginal", "2021:02:29 10:30:00"}}, "",
                  "The date taken in \"PATH\" is not a date: \"2021:02:29 10:30:00\""},
        TDateCase{"Words", {{"Exif.Photo.DateTimeOriginal", "last summer"}}, "",
                  "The date taken in \"PATH\" is not a date: \"last summer\""}),
    [](const auto& info) { return info.param.Name; });

// A photo that fails for its date gets no backup either, and the others go on.
TEST_F(BatchOutputOptionsTest, PhotoWithoutDateTakenGetsNoBackupAndOthersGoOn) {
  const std::string dated = Photo("dated.jpg", {{{"Exif.Photo.DateTimeOriginal", "2021:07:04 10:30:00"}}, {}, ""});
  const std::string undated = Photo("undated.jpg", {{{"Exif.Image.Make", "Quorvel"}}, {}, ""});
  const auto result = Run({"--backup", "--date", "yyyy", "--date-from", "taken", dated, undated});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find(undated + ": No date taken in \"" + undated + "\"\n"), std::string::npos) << result.Err;
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"dated.jpg", "orig-dated.jpg", "undated.jpg"}));
}

// --date-from today is the default; without a date caption the date is never read.
TEST_F(BatchOutputOptionsTest, DateFromTodayAndCaptionWithoutDateNeedNoDateTaken) {
  const std::string a = Photo("a.jpg", {}), b = Photo("b.jpg", {});
  std::filesystem::copy_file(a, Work / "c.jpg");
  ASSERT_EQ(Run({"--date", "yyyy", "--date-from", "today", a}).ExitCode, 0);
  ASSERT_EQ(Run({"--date", "yyyy", Work / "c.jpg"}).ExitCode, 0);
  EXPECT_EQ(ReadAll(a), ReadAll(Work / "c.jpg"));
  const auto result = Run({"--caption", "Hi", "--date-from", "taken", b});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
}

// The dry run says what each file would get, the date taken included.
TEST_F(BatchOutputOptionsTest, DryRunTellsTheDateTakenAndTheResultPath) {
  const std::string dated = Photo("dated.jpg", {{{"Exif.Photo.DateTimeOriginal", "2021:07:04 10:30:00"}}, {}, ""});
  const std::string undated = Photo("undated.jpg", {});
  const auto result = Run({"-n", "--date", "yyyy-MM", "--date-from", "taken", "--keep-metadata", "--output-dir",
                           Work / "out", dated, undated});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, dated + ": stamp \"2021-7\" at 18 pt, keep the metadata but the GPS location, write to " +
                            Work / "out/dated.jpg\n" + undated + ": fails: No date taken in \"" + undated + "\"\n");
  EXPECT_FALSE(std::filesystem::exists(Work / "out")) << "a dry run makes no folder";
}

// --output-dir: results in DIR under their own names, the sources only read, no
// backup; DIR made when missing; a file there is replaced only with --overwrite.
TEST_F(BatchOutputOptionsTest, OutputDirGetsTheResultsAndSourcesStayAsTheyWere) {
  const std::string a = Photo("a.jpg", CameraMetadata), b = Photo("b.jpg", {}, 120, 90);
  const TBytes beforeA = ReadAll(a), beforeB = ReadAll(b);
  std::filesystem::copy_file(a, Work / "in-place.jpg");
  // A saved backup tick has nothing to keep when the sources are only read.
  WriteText(Config / "quorvel.ini", "[Options]\nbackupimage=1\n");
  const std::string out = Work / "new/nested/out";
  auto result = RunBatch({"--size", "64x48", "--caption", "Hi", "--output-dir", out + "/", a, b}, "", Config.Path());
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadAll(a), beforeA);
  EXPECT_EQ(ReadAll(b), beforeB);
  ASSERT_EQ(RunBatch({"--size", "64x48", "--caption", "Hi", "--no-backup", Work / "in-place.jpg"}, "", Config.Path())
                .ExitCode,
            0);
  EXPECT_EQ(ReadAll(out + "/a.jpg"), ReadAll(Work / "in-place.jpg")) << "the bytes of the same run in place";
  EXPECT_EQ(StoredSize(out + "/b.jpg"), std::make_pair(64, 48));
  EXPECT_EQ(TTempFolder::NamesIn(out), (std::set<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(Work.Names(), (std::set<std::string>{"a.jpg", "b.jpg", "in-place.jpg", "new"}));
  struct stat st;
  ASSERT_EQ(stat((out + "/a.jpg").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a new file's usual permissions";
}

// What is in the output folder already: replaced only with --overwrite, and never when
// it is the source itself; a link there is never written through.
struct TExistingCase {
  std::string Name;
  std::string Existing;  // "file", "link to source", "dangling link", "source folder"
  bool Overwrite;
  std::string Failure;  // after "<path>: "; OUT for the result's path; empty: written
};

class OutputDirExistingTest : public BatchOutputOptionsTest, public ::testing::WithParamInterface<TExistingCase> {};

TEST_P(OutputDirExistingTest, ExistingEntryIsKeptUnlessOverwriteAsks) {
  const std::string source = Photo("p.jpg", {});
  const TBytes sourceBytes = ReadAll(source);
  std::string out = Work / "out";
  std::filesystem::create_directory(out);
  const std::string& existing = GetParam().Existing;
  if (existing == "file") WriteText(out + "/p.jpg", "older");
  if (existing == "link to source") std::filesystem::create_symlink(source, out + "/p.jpg");
  if (existing == "dangling link") std::filesystem::create_symlink(Work / "elsewhere.jpg", out + "/p.jpg");
  if (existing == "source folder") out = Work.Path();
  TArguments arguments = {"--size", "64x48", "--output-dir", out, source};
  if (GetParam().Overwrite) arguments.insert(arguments.begin(), "--overwrite");
  const auto result = Run(arguments);
  EXPECT_EQ(ReadAll(source), sourceBytes);
  const std::string target = out + "/p.jpg";
  if (GetParam().Failure.empty()) {
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(StoredSize(target), std::make_pair(64, 48));
    return;
  }
  EXPECT_EQ(result.ExitCode, 1);
  std::string message = GetParam().Failure;
  message.replace(message.find("OUT"), 3, target);
  EXPECT_EQ(result.Err.rfind(source + ": " + message + "\n", 0), 0u) << result.Err;
  if (existing == "file") {
    EXPECT_EQ(ReadText(target), "older");
  }
  if (existing == "dangling link") {
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    EXPECT_FALSE(std::filesystem::exists(Work / "elsewhere.jpg")) << "never written through";
  }
  EXPECT_TRUE(HiddenNames(out).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputDirExistingTest,
    ::testing::Values(
        TExistingCase{"FileKept", "file", false, "File \"OUT\" exists already; --overwrite replaces it."},
        TExistingCase{"FileOverwritten", "file", true, ""},
        TExistingCase{"DanglingLinkKept", "dangling link", false, "File \"OUT\" exists already; --overwrite replaces it."},
        TExistingCase{"LinkToTheSource", "link to source", true, "File \"OUT\" is the picture itself; it is only read."},
        TExistingCase{"TheSourceFolder", "source folder", true, "File \"OUT\" is the picture itself; it is only read."}),
    [](const auto& info) { return info.param.Name; });

// Two sources of one name: the first in the list is written, the second fails,
// whatever the number of workers, --overwrite or not.
TEST_F(BatchOutputOptionsTest, SecondSourceOfTheSameNameFails) {
  std::filesystem::create_directories(Work / "one");
  std::filesystem::create_directories(Work / "two");
  MakePicture(Work / "one/p.jpg", 120, 90, 1);
  MakePicture(Work / "two/p.jpg", 90, 120, 2);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(Work / "out");
    const auto result =
        Run({"-j", jobs, "--overwrite", "--size", "64x48", "--output-dir", Work / "out", Work / "one/p.jpg", Work / "two/p.jpg"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find(Work / "two/p.jpg" + ": File \"" + Work / "out/p.jpg" + "\" is the result of \"" +
                              Work / "one/p.jpg" + "\" in this run; nothing written.\n"),
              std::string::npos)
        << result.Err;
    EXPECT_EQ(StoredSize(Work / "out/p.jpg"), std::make_pair(64, 48)) << "the first one's, landscape";
  }
}

// A picture written to another folder without new pixels (inside the box with
// --no-enlarge, or nothing asked but the copy) keeps its coded picture byte for byte and
// only the metadata the rules keep: none but the orientation it is shown by, unless
// --keep-metadata (then without the GPS location, unless --keep-gps). Never "done" with
// nothing written.
struct TKeptPictureCase {
  std::string Name;
  TArguments Arguments;
  bool Kept;
  bool GpsKept;
};

class OutputDirKeptPictureTest : public BatchOutputOptionsTest,
                                 public ::testing::WithParamInterface<TKeptPictureCase> {};

// The coded data of the last scan to the end: the picture itself, without the
// segments before it (a thumbnail's scan comes earlier).
TBytes LastScan(const TBytes& bytes) {
  for (size_t at = bytes.size() - 1; at > 0; --at) {
    if (bytes[at - 1] == 0xFF && bytes[at] == 0xDA) return TBytes(bytes.begin() + static_cast<long>(at), bytes.end());
  }
  return {};
}

TEST_P(OutputDirKeptPictureTest, CodedPictureStaysAndMetadataFollowsTheRules) {
  const std::string path = Photo("k.jpg", CameraMetadata);
  const TBytes source = ReadAll(path);
  const TMetadata before = ReadMetadata(path);
  TArguments arguments = GetParam().Arguments;
  arguments.insert(arguments.end(), {"--output-dir", Work / "out", path});
  const auto result = Run(arguments);
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadAll(path), source) << "the source is only read";
  const std::string written = Work / "out/k.jpg";
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(LastScan(ReadAll(written)), LastScan(source));
  const TMetadata after = ReadMetadata(written);
  EXPECT_EQ(after.count("Exif.Image.Orientation") ? after.at("Exif.Image.Orientation") : "(none)", "6")
      << "still shown turned";
  for (const auto& [key, value] : after) {
    SCOPED_TRACE(key);
    if (!GetParam().Kept) {
      EXPECT_TRUE(key == "Exif.Image.Orientation") << "kept without --keep-metadata: " << value;
    } else if (IsGps(key)) {
      EXPECT_TRUE(GetParam().GpsKept) << "the location came through";
    }
  }
  if (GetParam().Kept) {
    EXPECT_EQ(after.count("Iptc.Application2.City"), 1u);
    EXPECT_EQ(after.count("Exif.GPSInfo.GPSLatitude"), GetParam().GpsKept ? 1u : 0u);
  }
  EXPECT_GT(before.count("Exif.GPSInfo.GPSLatitude"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputDirKeptPictureTest,
    ::testing::Values(
        TKeptPictureCase{"InsideTheBox", {"--size", "1000x1000", "--fit", "--no-enlarge"}, false, false},
        TKeptPictureCase{"NothingButTheCopy", {"--no-resize"}, false, false},
        TKeptPictureCase{"InsideTheBoxWithMetadata", {"--size", "1000x1000", "--fit", "--no-enlarge", "--keep-metadata"}, true, false},
        TKeptPictureCase{"NothingButTheCopyWithGps", {"--no-resize", "--keep-metadata", "--keep-gps"}, true, true}),
    [](const auto& info) { return info.param.Name; });

// A folder that takes no new file fails each file with the write error, and nothing is
// left there. Root passes every permission check, so the program runs without
// privileges.
TEST_F(BatchOutputOptionsTest, UnwritableOutputDirFailsEachFile) {
  const std::string source = Photo("p.jpg", {});
  const std::string out = Work / "locked";
  std::filesystem::create_directory(out);
  ASSERT_EQ(chmod(Work.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(source.c_str(), 0644), 0);
  ASSERT_EQ(chmod(out.c_str(), 0555), 0);
  // The build may lie in a folder only its owner enters: the program goes where the
  // child can run it.
  const std::string program = Work / "quorvel-batch";
  std::filesystem::copy_file(QUORVEL_BATCH_PROGRAM, program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const int status = RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    clitest::BatchProgram() = program;
    const auto result = RunBatch({"--no-settings", "--size", "64x48", "--output-dir", out, source});
    const bool named = result.Err.rfind(source + ": Cannot create file \"" + out + "/p.jpg\". Permission denied.\n",
                                        0) == 0;
    return result.ExitCode == 1 && named ? 0 : 2;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(TTempFolder::NamesIn(out).empty());
}

// A write that fails part-way (the disk full, here a file size limit that binds root
// too) leaves nothing in the folder and the source as it was.
TEST_F(BatchOutputOptionsTest, FailedWriteLeavesNoResult) {
  const std::string source = Photo("p.jpg", {}, 640, 480);
  const TBytes before = ReadAll(source);
  const std::string out = Work / "out";
  std::filesystem::create_directory(out);
  const int status = RunInChild([&] {
    rlimit limit{1000, 1000};
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto result = RunBatch({"--no-settings", "--size", "640x480", "--output-dir", out, source});
    const bool named = result.Err.rfind(source + ": Cannot create file \"" + out + "/p.jpg\". File too large.\n", 0) == 0;
    return result.ExitCode == 1 && named ? 0 : 2;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(TTempFolder::NamesIn(out).empty());
  EXPECT_EQ(ReadAll(source), before);
}

}  // namespace
