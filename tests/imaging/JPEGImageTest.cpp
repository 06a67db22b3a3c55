// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "JPEGImage.h"

#include <sys/resource.h>

#include "ImagingTestSupport.h"
#include "SysUtils.h"

using namespace imagingtest;

namespace {

// Exercises TJPEGImage in both directions: fixture bytes loaded and decoded to a raster, and
// rasters assigned, encoded and saved. Value-parameterised tables cover the failures, the written
// file layout and the header kept after re-encoding, while single tests cover defaults, sharing,
// saving and memory limits. In the failure table the stage tells whether LoadFile itself must
// raise, or whether loading must succeed and DecodedRaster raise afterwards. The two memory tests
// lower an address-space limit that belongs to the whole process, so they put it back before they
// check a result.
enum class TStage { Load, Decode };

// One broken file and the error it must give. Make is a function so that the bytes are built when
// the case runs, not when the table is.
struct TFailureCase {
  std::string Name;
  std::function<TBytes()> Make;
  TStage Stage;
  std::string Message;  // exact, or a fragment when Fragment is set
  bool Fragment = false;
};

// GoogleTest prints the parameter through this in its failure output; without it the struct would
// show up as raw bytes.
std::ostream& operator<<(std::ostream& out, const TFailureCase& c) { return out << c.Name; }

// length must not exceed bytes.size(), since the end iterator is advanced without a check.
TBytes Cut(const TBytes& bytes, size_t length) { return TBytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }

// Starting point of most failure cases. With the default options its frame marker has to be 0xC0,
// because EndsBeforeFrame looks for that very segment to cut at.
TBytes Baseline() { return EncodeFixture(32, 24); }

// The patches index from the 0xFF of the frame marker: sof[1] is the marker code, sof[4] the
// sample precision, sof[5] and sof[6] the height and sof[7] and sof[8] the width, high byte first.
// Setting both width bytes to 0xFF therefore gives 65535. An empty file is a Decode case, because
// loading one is allowed.
std::vector<TFailureCase> FailureCases() {
  return {
      {"EmptyFile", [] { return TBytes(); }, TStage::Decode, "JPEG error #42"},
      {"PngBytes", [] { return PngBytes(); }, TStage::Load, "JPEG error #53"},
      {"EndsBeforeFrame", [] { const TBytes b = Baseline(); return Cut(b, SegmentOffset(b, 0xC0)); }, TStage::Load,
       "JPEG error #51"},
      {"EndOfImageBeforeFrame", [] { return TBytes{0xFF, 0xD8, 0xFF, 0xD9}; }, TStage::Load, "JPEG error #51"},
      {"ZeroWidth", [] { return PatchFrame(Baseline(), [](unsigned char* sof) { sof[7] = sof[8] = 0; }); },
       TStage::Load, "JPEG error #32"},
      {"ZeroHeight", [] { return PatchFrame(Baseline(), [](unsigned char* sof) { sof[5] = sof[6] = 0; }); },
       TStage::Load, "JPEG error #32"},
      {"TwelveBitSamples", [] { return PatchFrame(Baseline(), [](unsigned char* sof) { sof[4] = 12; }); },
       TStage::Load, "JPEG error #15"},
      {"Width65535", [] { return PatchFrame(Baseline(), [](unsigned char* sof) { sof[7] = sof[8] = 0xFF; }); },
       TStage::Load, "JPEG error #41"},
      {"EndsBeforeScan", [] { const TBytes b = Baseline(); return Cut(b, SegmentOffset(b, 0xDA)); }, TStage::Load,
       "JPEG error #59"},
      {"Lossless", [] { return PatchFrame(Baseline(), [](unsigned char* sof) { sof[1] = 0xC3; }); }, TStage::Load,
       "JPEG error #60"},
      {"Hierarchical", [] { return PatchFrame(Baseline(), [](unsigned char* sof) { sof[1] = 0xC5; }); },
       TStage::Load, "JPEG error #60"},
      {"ArithmeticCoding",
       [] {
         TFixtureOptions options;
         // Loading has to accept an arithmetic-coded file; the refusal is expected from
         // DecodedRaster.
         options.Arithmetic = true;
         return EncodeFixture(32, 24, options);
       },
       TStage::Decode, "JPEG error #1"},
      {"FourComponents",
       [] {
         TFixtureOptions options;
         // The one case whose message is worded, not numbered, hence the fragment match on the
         // component count.
         options.Cmyk = true;
         return EncodeFixture(32, 24, options);
       },
       TStage::Decode, "4 colour components", true},
  };
}

class JPEGImageFailure : public ::testing::TestWithParam<TFailureCase> {};

// Each numbered condition surfaces with its number, at the stage that meets it.
TEST_P(JPEGImageFailure, RaisesCodeAtItsStage) {
  const TFailureCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / "x.jpg";
  WriteAll(path, c.Make());
  TJPEGImage image;
  // ErrorMessage gives the text of what the call throws, and an empty string when nothing is
  // thrown. For a Load case this is already the message under test.
  const std::string loadMessage = ErrorMessage([&] { image.LoadFile(path); });
  std::string message = loadMessage;
  if (c.Stage == TStage::Decode) {
    // Fatal, so that no decode is tried on an object whose load has failed.
    ASSERT_EQ(loadMessage, "") << "loading must succeed";
    try {
      // When nothing is thrown, message stays empty and the comparison below fails. An exception
      // of another type leaves the test body and fails it too.
      image.DecodedRaster();
    } catch (const EJPEG& e) {
      message = e.what();
    }
  } else {
    // The message alone does not show the exception's type, so a second load on a fresh object
    // checks that.
    EXPECT_THROW(TJPEGImage().LoadFile(path), EJPEG);
  }
  if (c.Fragment) {
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
  } else {
    EXPECT_EQ(message, c.Message);
  }
}

// The names become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, JPEGImageFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(JPEGImage, NewObjectDefaults) {
  TJPEGImage image;
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.Quality, 90);
  EXPECT_FALSE(image.Progressive);
  EXPECT_FALSE(image.HasEncodedBytes());
}

// A 40 x 30 progressive file in folder, loaded.
void LoadProgressive(const TTempFolder& folder, TJPEGImage& image) {
  TFixtureOptions options;
  options.Progressive = true;
  WriteAll(folder / "p.jpg", EncodeFixture(40, 30, options));
  image.LoadFile(folder / "p.jpg");
}

TEST(JPEGImage, LoadReportsHeaderFactsWithoutDecoding) {
  TTempFolder folder;
  TJPEGImage image;
  LoadProgressive(folder, image);
  EXPECT_EQ(image.Width(), 40);
  EXPECT_EQ(image.Height(), 30);
  // A new object starts with Progressive false, so the true value comes from the file.
  EXPECT_TRUE(image.Progressive);
  EXPECT_FALSE(image.StoredGreyscale());
}

// Assign shares the file's bytes and header facts, so the copy decodes the same picture.
TEST(JPEGImage, AssignSharesBytesAndFacts) {
  TTempFolder folder;
  TJPEGImage loaded;
  LoadProgressive(folder, loaded);
  TJPEGImage copy;
  // Gives the copy a raster of its own first. If Assign left it in place, the copy would report 2
  // x 2 and decode to white.
  copy.AssignRaster(FilledRaster(2, 2, RGBWhite));
  copy.Assign(loaded);
  EXPECT_EQ(copy.EncodedBytes().data(), loaded.EncodedBytes().data()) << "shared, not copied";
  EXPECT_EQ(copy.Width(), 40);
  EXPECT_EQ(copy.Height(), 30);
  EXPECT_TRUE(copy.Progressive);
  // The predicate picks the pixels to compare, here the whole picture.
  EXPECT_EQ(MaxDifference(copy.DecodedRaster(), loaded.DecodedRaster(), [](int, int) { return true; }), 0);
}

TEST(JPEGImage, EmptyFileLoadsAndKeepsProgressive) {
  TTempFolder folder;
  WriteAll(folder / "e.jpg", {});
  TJPEGImage image;
  // Set before loading: an empty file has no header to take a scan mode from, so the flag must
  // come through as it was.
  image.Progressive = true;
  image.LoadFile(folder / "e.jpg");
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_TRUE(image.Progressive);
}

TEST(JPEGImage, MissingFileNamesPathAndReason) {
  TJPEGImage image;
  try {
    image.LoadFile("/nonexistent/q.jpg");
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file \"/nonexistent/q.jpg\". No such file or directory");
  }
}

TEST(JPEGImage, ProgressiveSurvivesReencodingBySameObjectOnly) {
  TTempFolder folder;
  TJPEGImage image;
  LoadProgressive(folder, image);
  // A copy, not a reference: the raster is needed again for the second object, after the first has
  // replaced its own picture.
  const TBitmap raster = image.DecodedRaster();
  image.AssignRaster(raster);
  image.Encode();
  // 0xC2 is the progressive frame marker and 0xC0 the baseline one. AssignRaster replaces the
  // picture but leaves the Progressive flag the load has set, while a fresh object starts without
  // it.
  EXPECT_EQ(FrameHeader(Segments(image.EncodedBytes()))->Marker, 0xC2);

  TJPEGImage fresh;
  fresh.AssignRaster(raster);
  fresh.Encode();
  EXPECT_EQ(FrameHeader(Segments(fresh.EncodedBytes()))->Marker, 0xC0);
}

TEST(JPEGImage, GreyscaleDecodesToIndexed236GreysAndEncodesAsColour) {
  TTempFolder folder;
  TFixtureOptions options;
  options.Greyscale = true;
  // Only red varies, 0 to 252 over the 64 columns, and it becomes the grey level: column 32 gives
  // 32 * 4 = 128, the value expected of the decoded pixel below.
  options.Pattern = [](int x, int) { return TRGB{static_cast<uint8_t>(x * 4), 0, 0}; };
  WriteAll(folder / "g.jpg", EncodeFixture(64, 8, options));
  TJPEGImage image;
  image.LoadFile(folder / "g.jpg");
  EXPECT_TRUE(image.StoredGreyscale());
  const TBitmap& raster = image.DecodedRaster();
  ASSERT_EQ(raster.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(raster.Palette().size(), 236u);
  EXPECT_EQ(raster.Palette().front(), RGBBlack);
  EXPECT_EQ(raster.Palette().back(), RGBWhite);
  for (const TRGB& c : raster.Palette()) {
    EXPECT_TRUE(c.R == c.G && c.G == c.B);
  }
  // The tolerance leaves room for the lossy coding and for rounding to one of 236 greys.
  EXPECT_NEAR(raster.Pixel(32, 4).R, 128, 8);

  // raster refers to the picture image itself holds, so AssignRaster has to cope with being given
  // its own raster.
  image.AssignRaster(raster);
  image.Encode();
  const auto segments = Segments(image.EncodedBytes());
  // The result points into segments, so the list is kept in a variable for as long as sof is used.
  const TSegment* sof = FrameHeader(segments);
  ASSERT_NE(sof, nullptr);
  // The payload starts after the length field: precision, two bytes of height, two of width, then
  // the component count at index 5.
  EXPECT_EQ(sof->Payload[5], 3) << "three components";
  TTempFolder out;
  WriteAll(out / "c.jpg", image.EncodedBytes());
  TJPEGImage again;
  again.LoadFile(out / "c.jpg");
  const TRGB c = again.DecodedRaster().Pixel(32, 4);
  EXPECT_LE(std::abs(c.R - c.G), 2) << "neutral chrominance";
  EXPECT_LE(std::abs(c.B - c.G), 2);
}

TEST(JPEGImage, FileCutInScanDataDecodesToFullSize) {
  TTempFolder folder;
  const TBytes whole = EncodeFixture(64, 64);
  // Cuts 40 bytes past the start of the scan segment. Its header takes 14 bytes with three
  // components, so a few bytes of picture data remain. Loading needs the scan header to be there;
  // a file cut just before it fails with code 59.
  WriteAll(folder / "t.jpg", Cut(whole, SegmentOffset(whole, 0xDA) + 40));
  TJPEGImage image;
  image.LoadFile(folder / "t.jpg");
  const TBitmap& raster = image.DecodedRaster();
  EXPECT_EQ(raster.Width(), 64);
  EXPECT_EQ(raster.Height(), 64);
}

TEST(JPEGImage, DecodedColourMatchesSource) {
  TTempFolder folder;
  TFixtureOptions options;
  // High quality keeps the coding loss small enough for the tight bound of 6 below.
  options.Quality = 95;
  WriteAll(folder / "c.jpg", EncodeFixture(48, 32, options));
  TJPEGImage image;
  image.LoadFile(folder / "c.jpg");
  const TBitmap& raster = image.DecodedRaster();
  // The same address twice shows that the second call returns the held raster and makes no new
  // one.
  EXPECT_EQ(&raster, &image.DecodedRaster()) << "decoded once";
  ASSERT_EQ(raster.PixelFormat(), TPixelFormat::pf24bit);
  int worst = 0;
  for (int y = 0; y < 32; ++y) {
    // The fixture is encoded with its default pattern, which GradientPattern recomputes here.
    // Keeping the worst distance gives one figure for the whole picture instead of a failure per
    // pixel.
    for (int x = 0; x < 48; ++x) worst = std::max(worst, ChannelDistance(raster.Pixel(x, y), GradientPattern(x, y)));
  }
  EXPECT_LE(worst, 6);
}

struct TEncodingCase {
  int Quality;
  bool Progressive;
};

// The Qualities suite has no name generator, so its tests are numbered; this text, such as
// q90Progressive, tells which case failed.
std::ostream& operator<<(std::ostream& out, const TEncodingCase& c) {
  return out << "q" << c.Quality << (c.Progressive ? "Progressive" : "Baseline");
}

class JPEGImageEncoding : public ::testing::TestWithParam<TEncodingCase> {};

// What every written file looks like: SOI, JFIF 1.01 with aspect-only density 1 x 1,
// 4:2:0 YCbCr, libjpeg's tables for the quality, and no other segment.
TEST_P(JPEGImageEncoding, WritesJfifYCbCr420WithLibjpegTables) {
  const TEncodingCase c = GetParam();
  TJPEGImage image;
  // Neither side is a multiple of the 16-pixel MCU. The coder pads to 48 x 32, while the frame
  // header must still say 33 x 17.
  image.AssignRaster(FilledRaster(33, 17, TRGB{10, 200, 30}));
  image.Quality = c.Quality;
  image.Progressive = c.Progressive;
  image.Encode();
  const TBytes& bytes = image.EncodedBytes();
  const auto segments = Segments(bytes);
  // Fatal, because the segments are indexed directly below.
  ASSERT_GE(segments.size(), 3u);
  EXPECT_EQ(segments[0].Marker, 0xD8);
  ASSERT_EQ(segments[1].Marker, 0xE0) << "JFIF directly after SOI";
  EXPECT_EQ(segments[1].Payload, (TBytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  for (size_t i = 2; i < segments.size(); ++i) {
    const unsigned char m = segments[i].Marker;
    // Quantisation and Huffman tables, scans and the two frame kinds are allowed. A second
    // application segment, a comment or a restart interval fails here. The end marker is checked
    // on the raw bytes at the end.
    EXPECT_TRUE(m == 0xDB || m == 0xC4 || m == 0xDA || m == 0xC0 || m == 0xC2) << std::hex << int(m);
  }
  const TSegment* sof = FrameHeader(segments);
  ASSERT_NE(sof, nullptr);
  EXPECT_EQ(sof->Marker, c.Progressive ? 0xC2 : 0xC0);
  // After precision, height, width and count come three bytes per component: id, sampling, table
  // number. The sampling bytes are thus at 7, 10 and 13, and 0x22 means two by two luma samples
  // against one of each chroma.
  const TBytes& f = sof->Payload;
  EXPECT_EQ(f[0], 8);
  EXPECT_EQ((f[1] << 8) | f[2], 17);
  EXPECT_EQ((f[3] << 8) | f[4], 33);
  ASSERT_EQ(f[5], 3);
  EXPECT_EQ(f[7], 0x22);
  EXPECT_EQ(f[10], 0x11);
  EXPECT_EQ(f[13], 0x11);
  EXPECT_EQ(QuantisationTables(bytes), ReferenceQuantisationTables(c.Quality));
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
}

INSTANTIATE_TEST_SUITE_P(Qualities, JPEGImageEncoding,
                         ::testing::Values(TEncodingCase{60, false}, TEncodingCase{90, false},
                                           TEncodingCase{90, true}));

// After an encode the object tells the size, turn, colour and scan mode of the bytes it
// now holds, as reading them back does; also once the raster is handed over.
struct TReencodeCase {
  const char* Name;
  std::function<void(TJPEGImage&)> Prepare;  // leaves a raster held
  // The stored size the encoding must have, after any turn: 30 x 40 for the 40 x 30 file with
  // orientation 6.
  int Width, Height;
};

std::ostream& operator<<(std::ostream& out, const TReencodeCase& c) { return out << c.Name; }

class JPEGImageReencode : public ::testing::TestWithParam<TReencodeCase> {};

TEST_P(JPEGImageReencode, HeaderDescribesTheEncodedBytes) {
  const TReencodeCase& c = GetParam();
  TJPEGImage image;
  c.Prepare(image);
  image.Encode();
  TJPEGImage reread;
  // A fresh object reads the new bytes, so its header is worked out from them alone and can serve
  // as the reference.
  reread.LoadBytes(image.SharedEncodedBytes());
  const TJPEGHeader& header = image.Header();
  const TJPEGHeader& expected = reread.Header();
  // Checks the reference against the table first; otherwise two equally wrong headers would agree.
  EXPECT_EQ(expected.StoredWidth, c.Width);
  EXPECT_EQ(expected.StoredHeight, c.Height);
  EXPECT_EQ(header.StoredWidth, expected.StoredWidth);
  EXPECT_EQ(header.StoredHeight, expected.StoredHeight);
  EXPECT_EQ(image.StoredWidth(), expected.StoredWidth);
  EXPECT_EQ(image.StoredHeight(), expected.StoredHeight);
  EXPECT_EQ(header.Orientation, expected.Orientation);
  EXPECT_EQ(header.Greyscale, expected.Greyscale);
  EXPECT_EQ(header.Progressive, expected.Progressive);
  EXPECT_EQ(header.DecodeWorkBytes, expected.DecodeWorkBytes);
  (void)image.TakeDecodedRaster();
  // With the raster gone the size has to come from the header. If that still described the loaded
  // file, the turned case would give 40 x 30.
  EXPECT_EQ(image.Width(), c.Width);
  EXPECT_EQ(image.Height(), c.Height);
}

INSTANTIATE_TEST_SUITE_P(
    JPEGImage, JPEGImageReencode,
    ::testing::Values(
        TReencodeCase{"AssignedRaster", [](TJPEGImage& image) { image.AssignRaster(FilledRaster(40, 30, RGBWhite)); },
                      40, 30},
        TReencodeCase{"AssignedRasterProgressive",
                      [](TJPEGImage& image) {
                        // Set before the raster on purpose: AssignRaster must not reset it.
                        image.Progressive = true;
                        image.AssignRaster(FilledRaster(40, 30, RGBWhite));
                      },
                      40, 30},
        // Decoded in place from a turned greyscale file: the encoding is upright colour.
        TReencodeCase{"TurnedGreyscaleDecodedInPlace",
                      [](TJPEGImage& image) {
                        TFixtureOptions options = Greyscale();
                        options.ExifPayload = OrientationExif(6);
                        image.LoadBytes(std::make_shared<const TBytes>(EncodeFixture(40, 30, options)));
                        // Loading alone leaves no raster, and Prepare has to leave one, so the
                        // decode is what makes the next Encode start from pixels.
                        image.DecodedRaster();
                      },
                      30, 40}),
    [](const ::testing::TestParamInfo<TReencodeCase>& info) { return std::string(info.param.Name); });

TEST(JPEGImage, OnePixelRasterEncodesToValidFile) {
  TTempFolder folder;
  TJPEGImage image;
  image.AssignRaster(FilledRaster(1, 1, TRGB{250, 5, 5}));
  // No Encode call comes first: SaveFile has to encode the held raster itself.
  image.SaveFile(folder / "one.jpg");
  TJPEGImage back;
  back.LoadFile(folder / "one.jpg");
  EXPECT_EQ(back.Width(), 1);
  EXPECT_LE(ChannelDistance(back.DecodedRaster().Pixel(0, 0), TRGB{250, 5, 5}), 12);
}

TEST(JPEGImage, RasterWiderThan65500FailsWith41) {
  TJPEGImage image;
  TBitmap raster;
  // One column past libjpeg's limit of 65500, and a single row to keep the raster small.
  // AssignRaster takes it; Encode is where the limit is met.
  raster.SetSize(65501, 1);
  image.AssignRaster(raster);
  EXPECT_EQ(ErrorMessage([&] { image.Encode(); }), "JPEG error #41");
}

TEST(JPEGImage, EmptyRasterEncodesToNothingAndIsNeverSaved) {
  TTempFolder folder;
  const std::string path = folder / "keep.jpg";
  const TBytes original = EncodeFixture(8, 8);
  WriteAll(path, original);
  TJPEGImage image;
  image.AssignRaster(TBitmap());
  image.Encode();
  // Having encoded to nothing differs from not having encoded: the flag is true although the bytes
  // are empty, whereas a new object reports false.
  EXPECT_TRUE(image.HasEncodedBytes());
  EXPECT_TRUE(image.EncodedBytes().empty());
  // The refusal must come before the target is opened for writing, or the file compared at the end
  // would already be truncated.
  EXPECT_THROW(image.SaveFile(path), EInvalidGraphic);
  EXPECT_THROW(TJPEGImage().SaveFile(path), EInvalidGraphic);
  EXPECT_EQ(ReadAll(path), original);
}

TEST(JPEGImage, SavingAnEmptyLoadedFileIsRefused) {
  TTempFolder folder;
  WriteAll(folder / "e.jpg", {});
  TJPEGImage image;
  image.LoadFile(folder / "e.jpg");
  EXPECT_THROW(image.SaveFile(folder / "other.jpg"), EInvalidGraphic);
  // No empty file may be left behind by the refused save.
  EXPECT_FALSE(std::filesystem::exists(folder / "other.jpg"));
}

TEST(JPEGImage, SaveWritesHeldBytesWithoutReencoding) {
  TTempFolder folder;
  TFixtureOptions options;
  // The encoder writes no comment segment of its own, so a re-encoded file could not match the
  // original.
  options.Comment = true;
  const TBytes original = EncodeFixture(16, 16, options);
  WriteAll(folder / "a.jpg", original);
  TJPEGImage image;
  image.LoadFile(folder / "a.jpg");
  // Decoding must not make the held bytes count as out of date, which would cause the save to
  // encode again.
  image.DecodedRaster();
  image.SaveFile(folder / "b.jpg");
  EXPECT_EQ(ReadAll(folder / "b.jpg"), original);
}

TEST(JPEGImage, SaveIntoUncreatableFolderRaisesCreateError) {
  TTempFolder folder;
  // A plain file stands where the folder should be. Opening a path below it fails even for a
  // privileged user, which a read-only folder would not ensure.
  WriteAll(folder / "file", {1});
  TJPEGImage image;
  image.AssignRaster(FilledRaster(4, 4, RGBWhite));
  try {
    image.SaveFile(folder / "file/x.jpg");
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + (folder / "file/x.jpg") + "\". Not a directory");
  }
}

// RLIMIT_AS lowers what the process may map, which the memory check honours: the
// picture is refused before its raster is made instead of the process being killed.
TEST(JPEGImage, PictureLargerThanAvailableMemoryRaisesOutOfMemory) {
  if (AddressSanitizer) GTEST_SKIP() << AddressSpaceLimitUnderSanitizer;
  TTempFolder folder;
  const std::string path = folder / "big.jpg";
  WriteAll(path, PatchFrame(EncodeFixture(16, 16), [](unsigned char* sof) {
             sof[5] = 0xFF, sof[6] = 0xDC;  // 65500 rows
             sof[7] = 0xFF, sof[8] = 0xDC;  // 65500 columns
           }));
  TJPEGImage image;
  // The load passes because 65500 is still an allowed side and nothing is decoded yet; the file
  // itself stays tiny.
  image.LoadFile(path);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  struct rlimit lowered = saved;
  lowered.rlim_cur = 8ull << 30;  // far below the 12 GiB raster, far above the test's needs
  // Keeps a limit that is already tighter, which also avoids asking for more than the hard limit
  // allows.
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < lowered.rlim_cur) lowered.rlim_cur = saved.rlim_cur;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  std::string message;
  // Every exception is caught, since one that escaped would leave the lowered limit in force for
  // the tests that follow. A wrong type leaves message empty and fails the comparison.
  try {
    image.DecodedRaster();
  } catch (const EOutOfMemory& e) {
    message = e.what();
  } catch (...) {
  }
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_EQ(message, SOutOfMemory);
}

// Noise at quality 100 outgrows the store's first guess; when the address-space limit
// stops it from growing, the encoding fails as the byte store's error, not a crash.
TEST(JPEGImage, ByteStoreThatCannotGrowRaisesStreamError) {
  if (AddressSanitizer) GTEST_SKIP() << AddressSpaceLimitUnderSanitizer;
  TBitmap noise;
  noise.SetSize(1000, 1000);
  // A fixed seed gives the same noise, and so the same encoded size, on each run.
  uint32_t state = 12345;
  uint8_t* p = noise.MutablePixels();
  for (size_t i = 0; i < 3000000; ++i) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after short periods.
    p[i] = static_cast<uint8_t>(state >> 24);
  }
  TJPEGImage image;
  image.AssignRaster(noise);
  image.Quality = 100;
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // Measured once the raster and the image exist, so the room added below is left for the encoder.
  std::ifstream status("/proc/self/status");
  std::string line;
  uint64_t mappedKb = 0;
  while (std::getline(status, line)) {
    // The label is seven characters long; stoull skips the blanks after it and stops at the unit.
    if (line.rfind("VmSize:", 0) == 0) mappedKb = std::stoull(line.substr(7));
  }
  // Without a reading the limit would fall far below what the process already maps.
  ASSERT_GT(mappedKb, 0u);
  struct rlimit lowered = saved;
  lowered.rlim_cur = (mappedKb + 1200) * 1024;  // room for the first guess, not for doubling it
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  std::string message;
  try {
    image.Encode();
  } catch (const EStreamError& e) {
    // Kept apart from the next handler, whose prefix makes a failure of another type show in the
    // comparison.
    message = e.what();
  } catch (const std::exception& e) {
    message = std::string("other: ") + e.what();
  }
  // Restored before the check, since reporting a failure needs memory too.
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_EQ(message, "Out of memory while expanding memory stream");
}

}  // namespace
