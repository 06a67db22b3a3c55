// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImageOps.h"

#include "FileUtils.h"
#include "SafeWrite.h"
#include "ImagingTestSupport.h"
#include "JPEGImage.h"
#include "Picture.h"
#include "SysUtils.h"
#include "TextStamp.h"

using namespace imagingtest;

namespace {

// What one file holds, seen two ways: the raw header facts (frame marker, quantisation tables) and
// the pixels after decoding. FrameMarker stays 0 when the header walk finds no frame header, so a
// comparison with a real marker then fails.
struct TDecoded {
  int Width = 0, Height = 0;
  unsigned char FrameMarker = 0;
  TBytes Tables;
  TBitmap Raster;
};

// The file is read twice: once as bytes for the marker walk, once through TJPEGImage for the
// pixels. Width and Height therefore come from the decoded raster and not from the header fields.
TDecoded DecodeFile(const std::string& path) {
  const TBytes bytes = ReadAll(path);
  // Kept in a named variable because FrameHeader returns a pointer into this vector; a temporary
  // would be gone before sof->Marker is read.
  const auto segments = Segments(bytes);
  TDecoded d;
  if (const TSegment* sof = FrameHeader(segments)) d.FrameMarker = sof->Marker;
  d.Tables = QuantisationTables(bytes);
  TJPEGImage image;
  image.LoadFile(path);
  d.Raster = image.DecodedRaster();
  d.Width = d.Raster.Width();
  d.Height = d.Raster.Height();
  return d;
}

// Sees only segments up to the first SOS, since the walk ends there. The pointer into the
// temporary vector is compared within the same expression, while the vector still exists.
bool HasSegment(const std::string& path, unsigned char marker) {
  return FindSegment(Segments(ReadAll(path)), marker) != nullptr;
}

// --- Resizing -------------------------------------------------------------------

struct TResizeCase {
  std::string Name;
  int SourceWidth, SourceHeight, TargetWidth, TargetHeight, ExpectedWidth, ExpectedHeight;
};

// Lets GoogleTest print a failing case by its name instead of as a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const TResizeCase& c) { return out << c.Name; }

class ResizeTable : public ::testing::TestWithParam<TResizeCase> {};

// Stretched to the target exactly, turned for pictures taller than wide, written as a
// quality-60 baseline file.
TEST_P(ResizeTable, WritesTargetSizeAtQuality60Baseline) {
  const TResizeCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / "pic.jpg";
  TFixtureOptions options;
  // A progressive source makes the later 0xC0 check meaningful: an operation that copied the
  // source's frame kind would fail it.
  options.Progressive = true;
  // The casts wrap at 256, so in a 4000 pixel wide source the red ramp restarts every 256 columns;
  // x = 300 gives 44.
  options.Pattern = [](int x, int y) { return TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90}; };
  WriteAll(path, EncodeFixture(c.SourceWidth, c.SourceHeight, options));
  // The holder starts with a size that no case uses, so the checks below show that ResizeImage
  // loaded the source into it.
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, c.TargetWidth, c.TargetHeight);
  // The holder ends up with the size of the source, not of the written file: 4000 x 3000 in the
  // first case, although the file becomes 800 x 600.
  EXPECT_EQ(image1.Width(), c.SourceWidth);
  EXPECT_EQ(image1.Height(), c.SourceHeight);
  const TDecoded out = DecodeFile(path);
  EXPECT_EQ(out.Width, c.ExpectedWidth);
  EXPECT_EQ(out.Height, c.ExpectedHeight);
  EXPECT_EQ(out.FrameMarker, 0xC0) << "baseline whatever the source";
  // Compares the concatenated table payloads byte for byte with those of a fixture encoded at
  // quality 60, so the number of tables and their order must match as well.
  EXPECT_EQ(out.Tables, ReferenceQuantisationTables(60));
  EXPECT_EQ(folder.Names(), std::set<std::string>{"pic.jpg"}) << "no temporary file left";
}

// The target is turned only by the shape of the source, never by its own. With target 300 x 500, a
// 120 x 80 source gives 300 x 500, while an 80 x 120 source gives 500 x 300. A square source is
// not taller than wide, so 200 x 200 is squeezed to 640 x 480 unturned. AlreadyAtTarget shows that
// a picture of the right size is still encoded again.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeTable,
    ::testing::Values(TResizeCase{"Landscape4000x3000", 4000, 3000, 800, 600, 800, 600},
                      TResizeCase{"Portrait3000x4000", 3000, 4000, 800, 600, 600, 800},
                      TResizeCase{"SquareSqueezed", 200, 200, 640, 480, 640, 480},
                      TResizeCase{"SmallEnlarged", 300, 200, 1024, 768, 1024, 768},
                      TResizeCase{"CustomLandscape", 120, 80, 300, 500, 300, 500},
                      TResizeCase{"CustomPortrait", 80, 120, 300, 500, 500, 300},
                      TResizeCase{"AlreadyAtTarget", 64, 48, 64, 48, 64, 48}),
    [](const auto& info) { return info.param.Name; });

// Enlarging repeats source pixels into blocks: a left half red and right half blue
// source stays split at the middle.
TEST(ResizeImage, NearestNeighbourKeepsHardEdges) {
  TTempFolder folder;
  const std::string path = folder / "split.jpg";
  TFixtureOptions options;
  options.Quality = 100;
  // The colour change at x = 16 falls on a 16-pixel block boundary, so encoding the source does
  // not mix red and blue chroma within one block.
  options.Pattern = [](int x, int) { return x < 16 ? TRGB{255, 0, 0} : TRGB{0, 0, 255}; };
  WriteAll(path, EncodeFixture(32, 16, options));
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, 320, 160);
  const TDecoded out = DecodeFile(path);
  // The scale is 10, so output x = 40 comes from source x = 4 (red) and x = 280 from source x = 28
  // (blue). The allowance of 40 covers the loss of two JPEG encodings.
  EXPECT_LE(ChannelDistance(out.Raster.Pixel(40, 80), TRGB{255, 0, 0}), 40);
  EXPECT_LE(ChannelDistance(out.Raster.Pixel(280, 80), TRGB{0, 0, 255}), 40);
}

TEST(ResizeImage, GreyscaleSourceBecomesColourFile) {
  TTempFolder folder;
  const std::string path = folder / "g.jpeg";
  TFixtureOptions options;
  options.Greyscale = true;
  WriteAll(path, EncodeFixture(40, 30, options));
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, 80, 60);
  const auto segments = Segments(ReadAll(path));
  // Without its length field the frame header holds precision in byte 0, height in 1 and 2, width
  // in 3 and 4, and the number of components in 5. Three components mean colour; a greyscale file
  // has one.
  EXPECT_EQ(FrameHeader(segments)->Payload[5], 3);
}

TEST(ResizeImage, MetadataIsDropped) {
  TTempFolder folder;
  const std::string path = folder / "m.JPG";
  TFixtureOptions options;
  options.Exif = true;
  options.Comment = true;
  WriteAll(path, EncodeFixture(64, 48, options));
  // Without this the test could pass on a fixture that never had an EXIF segment. 0xE1 is APP1,
  // which carries EXIF, and 0xFE is the comment segment.
  ASSERT_TRUE(HasSegment(path, 0xE1));
  TPictureHolder image1(105, 33);
  // The target equals the source size, so metadata has to go even when no scaling is needed. The
  // upper-case extension of the file must be accepted too.
  ResizeImage(image1, path, 64, 48);
  EXPECT_FALSE(HasSegment(path, 0xE1));
  EXPECT_FALSE(HasSegment(path, 0xFE));
}

// The probe keeps its size when the stored size is not above 0 both ways.
TEST(PictureHolder, KeepsSizeWhenFileHasNone) {
  TTempFolder folder;
  WriteAll(folder / "e.jpg", {});
  TPictureHolder image1(105, 33);
  // An empty file must not raise here: an exception would fail the test before the size is
  // checked.
  image1.LoadFromFile(folder / "e.jpg");
  EXPECT_EQ(image1.Width(), 105);
  EXPECT_EQ(image1.Height(), 33);
}

// The result has no leading dot and keeps its case. A dot in a folder name does not count, so
// "/a.b/photojpeg" has no extension, and of several dots the last one decides, so "a.tar.jpg"
// gives "jpg".
TEST(PictureHolder, ExtensionIsAfterLastDotOfLastElement) {
  EXPECT_EQ(TPictureHolder::FileExtension("/a.b/photojpeg"), "");
  EXPECT_EQ(TPictureHolder::FileExtension("/a/x.notjpeg"), "notjpeg");
  EXPECT_EQ(TPictureHolder::FileExtension("/a/X.JpEg"), "JpEg");
  EXPECT_EQ(TPictureHolder::FileExtension("a.tar.jpg"), "jpg");
}

// --- Caption ------------------------------------------------------------------------

constexpr TRGB MidGrey{128, 128, 128};

// Writes a single-colour c.jpg and returns its path, which is valid only while folder lives. A
// flat picture loses almost nothing in JPEG encoding, so callers can compare pixels with a
// tolerance of 3. The link test relies on the name c.jpg.
std::string GreyPicture(const TTempFolder& folder, int width, int height, bool progressive = false) {
  const std::string path = folder / "c.jpg";
  TFixtureOptions options;
  options.Progressive = progressive;
  options.Pattern = [](int, int) { return MidGrey; };
  WriteAll(path, EncodeFixture(width, height, options));
  return path;
}

// The caption is burnt in at (5, 5), white on black, and the file is a quality-90
// encoding; blocks that the box does not touch keep their pixels.
TEST(AddCaption, StampsBoxAndKeepsTheRest) {
  TTempFolder folder;
  const std::string path = GreyPicture(folder, 160, 96);
  // The reference is the decoded file rather than the ideal pattern, so loss from the fixture's
  // own encoding is not counted against AddCaption.
  const TBitmap before = DecodeFile(path).Raster;
  AddCaption(path, "12/31/99", 12, 96);
  const TDecoded out = DecodeFile(path);
  EXPECT_EQ(out.Width, 160);
  EXPECT_EQ(out.Height, 96);
  EXPECT_EQ(out.FrameMarker, 0xC0);
  EXPECT_EQ(out.Tables, ReferenceQuantisationTables(90));

  // Font, size and resolution have to match what AddCaption draws with, or the box computed here
  // is not the one in the picture.
  const TTextExtent box = MeasureText("12/31/99", "Terminal", 12, 96);
  // Chroma is sampled per 16 x 16 block: only the blocks the box reaches may change.
  const int blockRight = (5 + box.Width + 15) / 16 * 16, blockBottom = (5 + box.Height + 15) / 16 * 16;
  // The right and bottom edges are rounded up to a multiple of 16. A box 60 wide ends at 65, and
  // (65 + 15) / 16 * 16 gives 80, so columns from 80 on must be unchanged. A pixel counts as
  // outside when it is past either edge; the limit of 3 absorbs the second encoding.
  EXPECT_LE(MaxDifference(before, out.Raster, [&](int x, int y) { return x >= blockRight || y >= blockBottom; }), 3);
  int bright = 0, dark = 0;
  for (int y = 5; y < 5 + box.Height; ++y) {
    for (int x = 5; x < 5 + box.Width; ++x) {
      const TRGB c = out.Raster.Pixel(x, y);
      // Each comparison adds 0 or 1. The thresholds 200 and 60 stay clear of pure white and black
      // because encoding blurs glyph edges; pixels in between are counted as neither.
      bright += c.G > 200;
      dark += c.G < 60;
    }
  }
  EXPECT_GT(bright, 0);
  EXPECT_GT(dark, bright) << "white glyphs on a black box";
}

// Unlike ResizeImage, which writes baseline in every case, AddCaption keeps the frame kind of its
// source; 0xC2 marks a progressive frame.
TEST(AddCaption, ProgressiveSourceStaysProgressive) {
  TTempFolder folder;
  const std::string path = GreyPicture(folder, 64, 48, true);
  AddCaption(path, "x", 14, 96);
  EXPECT_EQ(DecodeFile(path).FrameMarker, 0xC2);
}

// Starting from quality 50 with EXIF makes the rewrite visible in both the tables and the
// segments, even though there is no text to draw.
TEST(AddCaption, EmptyCaptionStillRewritesAtQuality90) {
  TTempFolder folder;
  const std::string path = folder / "m.jpg";
  TFixtureOptions options;
  options.Exif = true;
  options.Quality = 50;
  WriteAll(path, EncodeFixture(32, 32, options));
  AddCaption(path, "", 18, 96);
  EXPECT_FALSE(HasSegment(path, 0xE1));
  EXPECT_EQ(DecodeFile(path).Tables, ReferenceQuantisationTables(90));
}

// The picture has columns 0 to 4 and the box starts at x = 5, so no caption pixel lands inside it.
// The bytes still change because the file is encoded again.
TEST(AddCaption, TinyPictureIsRewrittenWithNothingVisible) {
  TTempFolder folder;
  const std::string path = GreyPicture(folder, 5, 40);
  const TBytes before = ReadAll(path);
  AddCaption(path, "hidden", 12, 96);
  EXPECT_NE(ReadAll(path), before);
  EXPECT_LE(MaxDifference(DecodeFile(path).Raster, FilledRaster(5, 40, MidGrey), [](int, int) { return true; }), 3);
}

TEST(AddCaption, GreyscaleSourceGetsPureWhiteOnBlack) {
  TTempFolder folder;
  const std::string path = folder / "g.jpg";
  TFixtureOptions options;
  options.Greyscale = true;
  options.Pattern = [](int, int) { return MidGrey; };
  WriteAll(path, EncodeFixture(96, 64, options));
  AddCaption(path, "WWWW", 18, 96);
  const TDecoded out = DecodeFile(path);
  EXPECT_EQ(FrameHeader(Segments(ReadAll(path)))->Payload[5], 3);
  // Pixel (6, 6) lies one pixel inside the box's top left corner and is expected to be background,
  // so it must be near black; 40 leaves room for encoding noise from the glyphs.
  EXPECT_LE(out.Raster.Pixel(6, 6).G, 40);
}

TEST(AddCaption, ReplacesLinkTargetAndKeepsLink) {
  TTempFolder folder;
  const std::string path = GreyPicture(folder, 32, 32);
  // The relative target resolves against the folder that holds the link.
  ASSERT_EQ(symlink("c.jpg", (folder / "link.jpg").c_str()), 0);
  AddCaption(folder / "link.jpg", "L", 12, 96);
  // Renaming a new file over the link's own path would turn the link into a regular file; this
  // check catches that, and the next one shows that the target got the new content.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.jpg"));
  EXPECT_EQ(DecodeFile(path).Tables, ReferenceQuantisationTables(90));
}

// --- Failures leave the file as it was ----------------------------------------------

enum class TOperation { Resize, Caption };

// One input that an operation must refuse. Content is a function, so the bytes are made when the
// case runs. Width and Height are used by Resize only, which is why the Caption rows hold 0.
struct TUntouchedCase {
  std::string Name;
  TOperation Operation;
  std::string FileName;
  std::function<TBytes()> Content;
  int Width, Height;
  std::string Message;  // exact, or a fragment when Fragment is set
  bool Fragment = false;
};

std::ostream& operator<<(std::ostream& out, const TUntouchedCase& c) { return out << c.Name; }

TBytes Good() { return EncodeFixture(40, 30); }

std::vector<TUntouchedCase> UntouchedCases() {
  const auto arithmetic = [] {
    TFixtureOptions options;
    options.Arithmetic = true;
    return EncodeFixture(40, 30, options);
  };
  const auto cmyk = [] {
    TFixtureOptions options;
    options.Cmyk = true;
    return EncodeFixture(40, 30, options);
  };
  // The patch receives a pointer to the 0xFF of the frame header: two marker bytes and two length
  // bytes come first, so index 4 is the precision. Only the header claims 12 bits; the scan data
  // stays as encoded.
  const auto twelveBit = [] { return PatchFrame(Good(), [](unsigned char* sof) { sof[4] = 12; }); };
  // Rows about the extension or the target size use a valid JPEG, so only the name or the size can
  // be the reason for refusal. A width of 70000 is above 65535, the most that the 16-bit width
  // field of a JPEG frame can hold.
  return {
      {"ResizeEmptyFile", TOperation::Resize, "e.jpg", [] { return TBytes(); }, 800, 600, "JPEG error #42"},
      {"ResizePng", TOperation::Resize, "p.jpg", [] { return PngBytes(); }, 800, 600, "JPEG error #53"},
      {"ResizeTwelveBit", TOperation::Resize, "t.jpg", twelveBit, 800, 600, "JPEG error #15"},
      {"ResizeArithmetic", TOperation::Resize, "a.jpg", arithmetic, 800, 600, "JPEG error #1"},
      {"ResizeCmyk", TOperation::Resize, "k.jpg", cmyk, 800, 600, "4 colour components", true},
      {"ResizeNoDotExtension", TOperation::Resize, "photojpeg", Good, 800, 600,
       "Unknown picture file extension (.)"},
      {"ResizeOtherExtension", TOperation::Resize, "x.notjpeg", Good, 800, 600,
       "Unknown picture file extension (.notjpeg)"},
      {"ResizeZeroSize", TOperation::Resize, "z.jpg", Good, 0, 0, "Invalid picture size 0 x 0"},
      {"ResizeNegativeSize", TOperation::Resize, "n.jpg", Good, -5, 480, "Invalid picture size -5 x 480"},
      {"ResizeTooWide", TOperation::Resize, "w.jpg", Good, 70000, 10, "JPEG error #41"},
      {"CaptionEmptyFile", TOperation::Caption, "e.jpg", [] { return TBytes(); }, 0, 0, "JPEG error #42"},
      {"CaptionPng", TOperation::Caption, "p.jpg", [] { return PngBytes(); }, 0, 0, "JPEG error #53"},
      {"CaptionArithmetic", TOperation::Caption, "a.jpg", arithmetic, 0, 0, "JPEG error #1"},
      {"CaptionCmyk", TOperation::Caption, "k.jpg", cmyk, 0, 0, "4 colour components", true},
  };
}

class OperationFailure : public ::testing::TestWithParam<TUntouchedCase> {};

TEST_P(OperationFailure, RaisesAndLeavesFileByteIdentical) {
  const TUntouchedCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / c.FileName;
  const TBytes original = c.Content();
  WriteAll(path, original);
  TPictureHolder image1(105, 33);
  // ErrorMessage gives "" when nothing is raised, so an operation that wrongly succeeds fails both
  // the exact and the fragment comparison below.
  const std::string message = ErrorMessage([&] {
    if (c.Operation == TOperation::Resize) {
      ResizeImage(image1, path, c.Width, c.Height);
    } else {
      AddCaption(path, "caption", 12, 96);
    }
  });
  if (c.Fragment) {
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
  } else {
    EXPECT_EQ(message, c.Message);
  }
  EXPECT_EQ(ReadAll(path), original);
  // The folder must hold exactly the input file, so a leftover temporary file fails the test as
  // surely as a lost picture.
  EXPECT_EQ(folder.Names(), std::set<std::string>{c.FileName});
}

INSTANTIATE_TEST_SUITE_P(Table, OperationFailure, ::testing::ValuesIn(UntouchedCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(ImageOps, MissingFileRaisesOpenError) {
  TPictureHolder image1(105, 33);
  EXPECT_EQ(ErrorMessage([&] { AddCaption("/nonexistent/a.jpg", "x", 12, 96); }),
            "Cannot open file \"/nonexistent/a.jpg\". No such file or directory");
  EXPECT_THROW(ResizeImage(image1, "/nonexistent/a.jpg", 800, 600), EFOpenError);
}

// A write that fails half-way (here: the file-size limit, which root cannot bypass)
// leaves the old picture byte for byte and no temporary file.
TEST(ImageOps, FailedWriteLeavesFileUntouched) {
  TTempFolder folder;
  const std::string path = folder / "big.jpg";
  const TBytes original = EncodeFixture(300, 200);
  WriteAll(path, original);
  TPictureHolder image1(105, 33);
  // Declared outside the block so that the messages outlive the limit: the file is read back and
  // checked after the limit object has been destroyed.
  std::string resizeMessage, captionMessage;
  {
    // Has to come after the original is written, because the fixture is subject to the same limit.
    TFileSizeLimit limit(1000);
    try {
      ResizeImage(image1, path, 640, 480);
    } catch (const EFCreateError& e) {
      // Only EFCreateError fills the message. Any other exception is swallowed and leaves it
      // empty, which then fails the prefix check.
      resizeMessage = e.what();
    } catch (...) {
    }
    try {
      AddCaption(path, "text", 12, 96);
    } catch (const EFCreateError& e) {
      captionMessage = e.what();
    } catch (...) {
    }
  }
  // rfind with position 0 can match only at the start, so this is a prefix test. The system's
  // reason that follows is left open.
  EXPECT_EQ(resizeMessage.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << resizeMessage;
  EXPECT_EQ(captionMessage.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << captionMessage;
  EXPECT_EQ(ReadAll(path), original);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"big.jpg"});
}

// Another program saves the picture while an operation works on it (here: just before
// the replace): its newer file is kept, the result computed from the old content is
// dropped, and no temporary file is left.
TEST(ImageOps, PictureSavedByAnotherProgramMeanwhileIsKept) {
  for (const TOperation operation : {TOperation::Resize, TOperation::Caption}) {
    TTempFolder folder;
    const std::string path = folder / "a.jpg";
    WriteAll(path, EncodeFixture(64, 48));
    // Static, so the hook below can use it without a capture. Its 30 x 20 size differs from the
    // source and from both results, so the file found at the end can be told apart from them.
    static const TBytes newer = EncodeFixture(30, 20);
    // The hook plays the other program: it overwrites the target after the operation has computed
    // its result and before the replace.
    FileUtilsTesting::SetBeforeReplaceHook([](const std::string& target) { WriteAll(target, newer); });
    TPictureHolder image1(105, 33);
    const std::string message = ErrorMessage([&] {
      if (operation == TOperation::Resize) {
        ResizeImage(image1, path, 32, 24);
      } else {
        AddCaption(path, "caption", 12, 96);
      }
    });
    // Cleared before the checks, so the hook does not act on writes made by later iterations or
    // tests.
    FileUtilsTesting::SetBeforeReplaceHook(nullptr);
    EXPECT_EQ(message, "File \"" + path + "\" was changed by another program while it was being processed");
    EXPECT_EQ(ReadAll(path), newer);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"a.jpg"});
  }
}

TEST(ImageOps, ResizeThenCaptionGivesQuality90AtTargetSize) {
  TTempFolder folder;
  const std::string path = folder / "both.jpg";
  WriteAll(path, EncodeFixture(400, 300));
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, 800, 600);
  AddCaption(path, "Holiday 2024", 14, 96);
  const TDecoded out = DecodeFile(path);
  EXPECT_EQ(out.Width, 800);
  EXPECT_EQ(out.Height, 600);
  // The caption step writes last, so its quality 90 tables replace the quality 60 tables of the
  // resize, while the size from the first step remains.
  EXPECT_EQ(out.Tables, ReferenceQuantisationTables(90));
}

// --- Real-world files -----------------------------------------------------------------

struct TCorpusCase {
  std::string File;
  std::string Message;  // "" when the file processes normally
  int ExpectedWidth = 800, ExpectedHeight = 600;
};

std::ostream& operator<<(std::ostream& out, const TCorpusCase& c) { return out << c.File; }

class Corpus : public ::testing::TestWithParam<TCorpusCase> {};

TEST_P(Corpus, ProcessesOrRefusesUntouched) {
  const TCorpusCase& c = GetParam();
  const std::string source = std::string(QUORVEL_CORPUS_DIR) + "/" + c.File;
  ASSERT_TRUE(std::filesystem::exists(source)) << "missing test picture " << source;
  TTempFolder folder;
  const std::string path = folder / c.File;
  // The test works on a copy in the temporary folder, so the corpus file itself is never modified
  // and its bytes serve as the reference.
  const TBytes original = ReadAll(source);
  WriteAll(path, original);
  TPictureHolder image1(105, 33);
  // Both steps share one action, so an error in the resize skips the caption. A refused file must
  // fail in the resize: if only the caption raised, the file would already be rewritten and the
  // byte comparison would fail.
  const std::string message = ErrorMessage([&] {
    ResizeImage(image1, path, 800, 600);
    AddCaption(path, "01/02/03 corpus", 18, 96);
  });
  EXPECT_EQ(message, c.Message);
  if (!c.Message.empty()) {
    EXPECT_EQ(ReadAll(path), original);
    // The remaining checks apply to a processed file only; a refused one may not even be
    // decodable.
    return;
  }
  const TDecoded out = DecodeFile(path);
  EXPECT_EQ(out.Width, c.ExpectedWidth);
  EXPECT_EQ(out.Height, c.ExpectedHeight);
  EXPECT_FALSE(HasSegment(path, 0xE1)) << "EXIF gone";
  // Files without a profile pass as well, since both sides are then empty.
  EXPECT_EQ(ICCProfileOf(ReadAll(path)), ICCProfileOf(original)) << "a colour profile is the one thing kept";
}

// PaintTool_sample.jpg is the one row that overrides the default 800 x 600, expecting the turned
// 600 x 800.
INSTANTIATE_TEST_SUITE_P(
    Files, Corpus,
    ::testing::Values(TCorpusCase{"testorig.jpg", ""}, TCorpusCase{"testimgint.jpg", ""},
                      TCorpusCase{"testimgari.jpg", "JPEG error #1"}, TCorpusCase{"monkey12.jpg", "JPEG error #15"},
                      TCorpusCase{"Canon_40D.jpg", ""}, TCorpusCase{"PaintTool_sample.jpg", "", 600, 800},
                      TCorpusCase{"gps-DSCN0010.jpg", ""}, TCorpusCase{"orientation-landscape_6.jpg", ""},
                      TCorpusCase{"corrupted.jpg", ""}, TCorpusCase{"invalid-image00971.jpg", ""},
                      TCorpusCase{"invalid-image01137.jpg", ""}),
    [](const auto& info) {
      std::string name;
      // GoogleTest allows only letters, digits and underscores in test names, so the extension is
      // cut off and other characters dropped: "gps-DSCN0010.jpg" becomes "gpsDSCN0010". Names must
      // stay distinct after this.
      for (const char ch : info.param.File.substr(0, info.param.File.rfind('.'))) {
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char may have.
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      }
      return name;
    });

}  // namespace
