// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The caption painted into the blocks it touches: every other block keeps its
// coefficients, the caption stands where it is asked for on the picture as shown, and
// the file keeps its layout, mode and orientation.

#include <algorithm>
#include <ostream>
#include <sstream>

#include "Coefficients.h"
#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "JPEGImage.h"
#include "LosslessCaption.h"
#include "Orientation.h"
#include "TextStamp.h"

using namespace imagingtest;

namespace {

// Runs caption jobs with Lossless set through RewritePicture on small encoded pictures and
// compares source and result twice, by coefficient block and by decoded pixel. The expected place
// of the caption is worked out from the text's measured size and the orientation, not read from
// the result. One suite crosses five sampling layouts, eight orientations and four corners; others
// cover coding modes, the reasons for falling back, kept metadata and a box grown to whole MCUs.
// The shared helpers build the fixtures, the jobs and the stored or shown rectangles.
constexpr int SourceWidth = 61, SourceHeight = 45;  // no side a whole number of MCUs
constexpr const char* Text = "Ab";
constexpr int TextPixels = 9;
constexpr int Margin = 2;

// Texture with edges, so that a block taken from the wrong place shows.
TRGB Texture(int x, int y) {
  // Red runs from 90 to 209 and green from 80 to 179, while blue switches between 100 and 160 in
  // squares of four pixels, so the picture holds no black for the caption's background to be
  // mistaken for.
  return TRGB{static_cast<uint8_t>(90 + (x * 5 + y * 3) % 120), static_cast<uint8_t>(80 + (y * 7) % 100),
              static_cast<uint8_t>(100 + ((x / 4 + y / 4) % 2) * 60)};
}

// The stored pixels, decoded without dithering (each pixel from its own blocks and,
// through chroma upsampling, its neighbours').
TBitmap StoredPixels(const TBytes& bytes) {
  TJPEGImage image;
  // LoadBytes takes shared ownership, so the caller's vector is copied into one the image can
  // keep.
  image.LoadBytes(std::make_shared<const std::vector<unsigned char>>(bytes));
  TJPEGRowReader reader(image, 8);
  TBitmap raster;
  // The reader knows its size before Start, which lets the raster be allocated first.
  raster.Allocate(reader.Width(), reader.Height(), TPixelFormat::pf24bit);
  reader.Start();
  // Three bytes a pixel is enough for either format; a grey row fills just the first third.
  std::vector<uint8_t> row(static_cast<size_t>(reader.Width()) * 3);
  for (int y = 0; y < reader.Height(); ++y) {
    // Rows arrive in order from the top, one for each call, so the loop must visit every y.
    reader.ReadRow(row.data());
    uint8_t* out = raster.MutableScanLine(y);
    for (int x = 0; x < reader.Width(); ++x) {
      const bool grey = reader.PixelFormat() == TPixelFormat::pf8bit;
      // A grey sample is repeated in the three channels, so grey and colour files go through the
      // same comparison.
      for (int k = 0; k < 3; ++k) out[x * 3 + k] = grey ? row[static_cast<size_t>(x)] : row[static_cast<size_t>(x) * 3 + k];
    }
  }
  return raster;
}

int OrientationOf(const TBytes& bytes) {
  TJPEGImage image;
  image.LoadBytes(std::make_shared<const std::vector<unsigned char>>(bytes));
  return image.Orientation();
}

// Where the caption is asked for, measured apart from the placing code.
TPixelRect ExpectedShownBox(TCaptionCorner corner, int shownWidth, int shownHeight) {
  // At 72 dots per inch a point is one pixel, so the pixel size can be passed as the font size.
  const TTextExtent extent = MeasureText(Text, CaptionFace, TextPixels, 72);
  const bool right = corner == TCaptionCorner::TopRight || corner == TCaptionCorner::BottomRight;
  const bool bottom = corner == TCaptionCorner::BottomLeft || corner == TCaptionCorner::BottomRight;
  // Right and Bottom are exclusive. On a picture 61 wide, a text 12 wide in a right corner starts
  // at 61 - 2 - 12 = 47 and ends before 59, which leaves the margin of two.
  const int x = right ? shownWidth - Margin - extent.Width : Margin;
  const int y = bottom ? shownHeight - Margin - extent.Height : Margin;
  return {x, y, x + extent.Width, y + extent.Height};
}

// The stored rectangle of a shown one, from its four corners.
TPixelRect StoredBox(int orientation, const TPixelRect& shown) {
  // Starts inside out, so that the first corner sets all four sides.
  TPixelRect stored{1 << 30, 1 << 30, -1, -1};
  // Uses the last pixel inside the exclusive edges; the result adds the one back. Orientations 5
  // to 8 swap the axes and others mirror them, so a shown left edge may become any stored side,
  // and only the minimum and maximum over the corners give the rectangle.
  for (int x : {shown.Left, shown.Right - 1}) {
    for (int y : {shown.Top, shown.Bottom - 1}) {
      // Takes the stored width and height, not the shown ones, even when the picture is turned.
      const TPixelPosition p = StoredPosition(orientation, x, y, SourceWidth, SourceHeight);
      stored = {std::min(stored.Left, p.X), std::min(stored.Top, p.Y), std::max(stored.Right, p.X + 1),
                std::max(stored.Bottom, p.Y + 1)};
    }
  }
  return stored;
}

struct TLayoutCase {
  const char* Name;
  TFixtureOptions Options;
};

// sampling holds one horizontal and vertical factor pair per component. The pairs 2,2 then 1,1 and
// 1,1 make an MCU of 16 x 16 pixels, 2,1 first makes 16 x 8, and 1,2 first makes 8 x 16.
TFixtureOptions Layout(std::vector<std::pair<int, int>> sampling, bool greyscale = false) {
  TFixtureOptions options;
  options.Quality = 92;
  options.Sampling = std::move(sampling);
  options.Greyscale = greyscale;
  options.Pattern = Texture;
  return options;
}

// TCase refers to these by index and AllCases counts up to five, so a new entry needs that bound
// raised.
const TLayoutCase Layouts[] = {
    {"444", Layout({{1, 1}, {1, 1}, {1, 1}})}, {"422", Layout({{2, 1}, {1, 1}, {1, 1}})},
    {"420", Layout({{2, 2}, {1, 1}, {1, 1}})}, {"440", Layout({{1, 2}, {1, 1}, {1, 1}})},
    {"grey", Layout({{1, 1}}, true)},
};

const TCaptionCorner Corners[] = {TCaptionCorner::TopLeft, TCaptionCorner::TopRight, TCaptionCorner::BottomLeft,
                                  TCaptionCorner::BottomRight};
// Same order as Corners; one index is used for both.
const char* const CornerNames[] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight"};

struct TCase {
  int Layout;       // index into Layouts
  int Orientation;  // 1 to 8
  int Corner;       // index into Corners
};

// Also supplies the test's name, as in 420_Orientation6_TopLeft, so it may write nothing but
// letters, digits and underscores.
std::ostream& operator<<(std::ostream& out, const TCase& c) {
  return out << Layouts[c.Layout].Name << "_Orientation" << c.Orientation << "_" << CornerNames[c.Corner];
}

std::vector<TCase> AllCases() {
  std::vector<TCase> cases;
  // 5 layouts, 8 orientations and 4 corners make 160 cases.
  for (int layout = 0; layout < 5; ++layout) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      for (int corner = 0; corner < 4; ++corner) cases.push_back({layout, orientation, corner});
    }
  }
  return cases;
}

// Leaves Resize off, because a resized picture cannot keep its blocks, and KeepMetadata unset, so
// that of the EXIF data the orientation alone is expected back.
TImageJob LosslessJob(TCaptionCorner corner) {
  TImageJob job;
  job.Caption = true;
  job.Text = Text;
  job.Lossless = true;
  job.Style.Corner = corner;
  job.Style.SizePixels = TextPixels;
  job.Style.Margin = Margin;
  return job;
}

// The new file comes back in Bytes; a test that needs it on disk writes it out itself.
TRewrittenPicture Rewrite(const std::string& path, const TImageJob& job) { return RewritePicture(nullptr, path, job); }

class LosslessCaptionTest : public ::testing::TestWithParam<TCase> {
protected:
  // GoogleTest builds a new fixture object for each case, so no two share a folder.
  TTempFolder Folder;
};

// Blocks outside the caption's MCUs keep their coefficients, pixels outside them and a
// one-pixel ring keep their values, the caption stands in its corner as shown, and the
// orientation tag alone is what remains of the EXIF data.
TEST_P(LosslessCaptionTest, ChangesOnlyTheCaptionsBlocks) {
  const TCase c = GetParam();
  // A copy, since the EXIF payload differs by case and the table entry is shared.
  TFixtureOptions options = Layouts[c.Layout].Options;
  options.ExifPayload = OrientationExif(c.Orientation);
  const TBytes source = EncodeFixture(SourceWidth, SourceHeight, options);
  const std::string path = Folder / "p.jpg";
  WriteAll(path, source);
  const TRewrittenPicture result = Rewrite(path, LosslessJob(Corners[c.Corner]));
  // Fatal: on the usual path the whole picture is encoded again, and the block comparison would
  // mean nothing.
  ASSERT_EQ(result.Fallback, TLosslessFallback::None);
  const TBytes written = *result.Bytes;

  int shownWidth = 0, shownHeight = 0;
  // Orientations 5 to 8 show the picture on its side, so 61 x 45 becomes 45 x 61 and the corners
  // move with it.
  ShownSize(c.Orientation, SourceWidth, SourceHeight, shownWidth, shownHeight);
  const TPixelRect shownBox = ExpectedShownBox(Corners[c.Corner], shownWidth, shownHeight);
  const TPixelRect storedBox = StoredBox(c.Orientation, shownBox);

  const TCoefficientComparison blocks = CompareCoefficients(source, written);
  ASSERT_EQ(blocks.LayoutDifference, "");
  // A result without any caption would pass the checks on untouched blocks; this one catches it.
  EXPECT_GT(blocks.DifferingBlocks, 0u);
  // Inclusive MCU indices, hence the last pixel inside each exclusive edge. With MCUs 16 wide,
  // Left 47 and Right 59 give columns 2 and 3, as 47 / 16 = 2 and 58 / 16 = 3.
  const TPixelRect mcus{storedBox.Left / blocks.McuWidth, storedBox.Top / blocks.McuHeight,
                        (storedBox.Right - 1) / blocks.McuWidth, (storedBox.Bottom - 1) / blocks.McuHeight};
  for (const auto& [column, row] : blocks.DifferingMcus) {
    EXPECT_TRUE(column >= mcus.Left && column <= mcus.Right && row >= mcus.Top && row <= mcus.Bottom)
        << "MCU " << column << ", " << row << " changed";
  }

  const TBitmap before = StoredPixels(source), after = StoredPixels(written);
  // The ring allows for chroma upsampling, which blends a pixel with samples of the next block.
  // Columns 2 to 3 of 16 pixels give 31 up to, not including, 65; running past the picture's edge
  // does no harm, as the rectangle is only compared against.
  const TPixelRect touched{mcus.Left * blocks.McuWidth - 1, mcus.Top * blocks.McuHeight - 1,
                           (mcus.Right + 1) * blocks.McuWidth + 1, (mcus.Bottom + 1) * blocks.McuHeight + 1};
  EXPECT_EQ(MaxDifference(before, after,
                          [&](int x, int y) {
                            return x < touched.Left || x >= touched.Right || y < touched.Top || y >= touched.Bottom;
                          }),
            0);
  // The box's background is black as shown: the stored pixels under its middle are dark.
  const TPixelPosition middle = StoredPosition(c.Orientation, (shownBox.Left + shownBox.Right) / 2,
                                               shownBox.Top + 1, SourceWidth, SourceHeight);
  const TRGB inBox = after.Pixel(middle.X, middle.Y);
  // Tests the strongest channel, so that a saturated colour does not pass as dark.
  EXPECT_LT(std::max({inBox.R, inBox.G, inBox.B}), 110) << "at " << middle.X << ", " << middle.Y;

  const auto segments = Segments(written);
  EXPECT_EQ(OrientationOf(written), c.Orientation);
  const TSegment* exif = FindSegment(segments, 0xE1);
  // Orientation 1 is what a file without the tag means, so no segment is written for it. For the
  // others the payload must match byte for byte, which shows that no further EXIF data came along.
  if (c.Orientation == 1) {
    EXPECT_EQ(exif, nullptr);
  } else {
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->Payload, OrientationOnlyExif(c.Orientation));
  }
}

INSTANTIATE_TEST_SUITE_P(LayoutsOrientationsCorners, LosslessCaptionTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

struct TModeCase {
  const char* Name;
  TFixtureOptions Options;
  unsigned char Frame;  // the SOF marker the result must keep
  // Whether the result must have a restart interval segment, marker 0xDD.
  bool Restarts;
};

std::ostream& operator<<(std::ostream& out, const TModeCase& c) { return out << c.Name; }

// restartRows 0 means no restart markers; the Restarts case passes 1.
TFixtureOptions Mode(bool progressive, bool arithmetic, int restartRows) {
  TFixtureOptions options;
  options.Progressive = progressive;
  options.Arithmetic = arithmetic;
  options.RestartRows = restartRows;
  options.Pattern = Texture;
  return options;
}

class LosslessCaptionModeTest : public ::testing::TestWithParam<TModeCase> {
protected:
  TTempFolder Folder;
};

// Progressive, arithmetic-coded and restart-marked files stay so, with only the
// caption's blocks changed.
TEST_P(LosslessCaptionModeTest, KeepsTheFilesCoding) {
  const TModeCase& c = GetParam();
  const TBytes source = EncodeFixture(133, 70, c.Options);
  const std::string path = Folder / "p.jpg";
  WriteAll(path, source);
  const TBytes written = *Rewrite(path, LosslessJob(TCaptionCorner::BottomRight)).Bytes;
  const auto segments = Segments(written);
  const TSegment* frame = FrameHeader(segments);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Marker, c.Frame);
  // Compared both ways: a file with restart markers keeps them and one without gains none.
  EXPECT_EQ(FindSegment(segments, 0xDD) != nullptr, c.Restarts);
  const TCoefficientComparison blocks = CompareCoefficients(source, written);
  ASSERT_EQ(blocks.LayoutDifference, "");
  EXPECT_GT(blocks.DifferingBlocks, 0u);
  // The lower edge of each changed MCU must reach row 40 or below in a picture 70 high. With MCUs
  // 16 high, row 2 ends at 48 and passes, while row 1 ends at 32 and would mean the caption had
  // touched the upper part.
  for (const auto& mcu : blocks.DifferingMcus) EXPECT_GE(mcu.second * blocks.McuHeight + blocks.McuHeight, 70 - 30);
}

// 0xC0 and 0xC2 are the Huffman-coded baseline and progressive frames, 0xC9 and 0xCA the
// arithmetic-coded sequential and progressive ones.
INSTANTIATE_TEST_SUITE_P(Modes, LosslessCaptionModeTest,
                         ::testing::Values(TModeCase{"Baseline", Mode(false, false, 0), 0xC0, false},
                                           TModeCase{"Progressive", Mode(true, false, 0), 0xC2, false},
                                           TModeCase{"Restarts", Mode(false, false, 1), 0xC0, true},
                                           TModeCase{"Arithmetic", Mode(false, true, 0), 0xC9, false},
                                           TModeCase{"ProgressiveArithmetic", Mode(true, true, 0), 0xCA, false}),
                         [](const ::testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.Name); });

struct TFallbackCase {
  const char* Name;
  std::function<TBytes()> Source;
  bool Resize;
  TLosslessFallback Fallback;
};

std::ostream& operator<<(std::ostream& out, const TFallbackCase& c) { return out << c.Name; }

class LosslessCaptionFallbackTest : public ::testing::TestWithParam<TFallbackCase> {
protected:
  TTempFolder Folder;
};

// A file the blocks cannot be painted in says why, and takes the usual path (which
// may itself refuse it).
TEST_P(LosslessCaptionFallbackTest, SaysWhyTheUsualPathIsTaken) {
  const TFallbackCase& c = GetParam();
  const std::string path = Folder / "p.jpg";
  WriteAll(path, c.Source());
  TImageJob job = LosslessJob(TCaptionCorner::TopLeft);
  // The size set below matters to the Resized case alone; the other cases leave Resize false.
  job.Resize = c.Resize;
  job.Width = 40;
  job.Height = 30;
  // The reason can be asked for without rewriting, and it has to agree with the one the rewrite
  // reports.
  EXPECT_EQ(LosslessFallbackOf(path, job), c.Fallback);
  // A refusal ends the rewrite before it can report a reason, so the check above is then the one
  // that counts. A Resized case that throws fails, as the handler does not list it.
  try {
    EXPECT_EQ(Rewrite(path, job).Fallback, c.Fallback);
  } catch (const EJPEG&) {
    // The usual path refuses 12-bit and lossless files as it always did.
    EXPECT_TRUE(c.Fallback == TLosslessFallback::Precision || c.Fallback == TLosslessFallback::LosslessCoding ||
                c.Fallback == TLosslessFallback::Colours);
  }
}

TBytes Plain() { return EncodeFixture(64, 48, Mode(false, false, 0)); }

// The TwelveBit and LosslessJPEG files differ from Plain in one byte of the frame header; their
// picture data is still ordinary 8-bit baseline, so it is the header that decides the fallback.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LosslessCaptionFallbackTest,
    ::testing::Values(
        TFallbackCase{"Resized", Plain, true, TLosslessFallback::Resized},
        TFallbackCase{"TwelveBit", [] { return PatchFrame(Plain(), [](unsigned char* sof) { sof[4] = 12; }); }, false,
                      TLosslessFallback::Precision},
        TFallbackCase{"LosslessJPEG", [] { return PatchFrame(Plain(), [](unsigned char* sof) { sof[1] = 0xC3; }); },
                      false, TLosslessFallback::LosslessCoding},
        TFallbackCase{"Cmyk",
                      [] {
                        TFixtureOptions options;
                        options.Cmyk = true;
                        return EncodeFixture(64, 48, options);
                      },
                      false, TLosslessFallback::Colours}),
    [](const ::testing::TestParamInfo<TFallbackCase>& info) { return std::string(info.param.Name); });

TEST(LosslessCaptionMarkersTest, KeepMetadataKeepsTheOrientationAndTheRest) {
  TTempFolder folder;
  const std::string path = folder / "p.jpg";
  TFixtureOptions options = Mode(false, false, 0);
  options.ExifPayload = OrientationExif(6);
  WriteAll(path, EncodeFixture(64, 48, options));
  // Edits the file already written, and must leave the orientation put in by the fixture, since
  // the result is expected to carry 6 beside the new entries.
  WriteMetadata(path, {{{"Exif.Photo.FNumber", "28/10"}, {"Exif.Image.Model", "Test camera"}}, {}, "a comment"});
  TImageJob job = LosslessJob(TCaptionCorner::TopLeft);
  job.KeepMetadata = true;
  const std::string result = folder / "r.jpg";
  // ReadMetadata takes a path, so the result goes to a file of its own.
  WriteAll(result, *Rewrite(path, job).Bytes);
  const auto metadata = ReadMetadata(result);
  // at() throws for a missing key, so a dropped entry fails the test as surely as a wrong value.
  EXPECT_EQ(metadata.at("Exif.Image.Orientation"), "6");
  EXPECT_EQ(metadata.at("Exif.Image.Model"), "Test camera");
  EXPECT_EQ(metadata.at("Comment"), "a comment");
}

// Grown to whole MCUs, the box leaves no pixel of the picture in them: each is the
// background or the letters' colour (give or take the codec's rounding).
TEST(LosslessCaptionAlignTest, FillsTheTouchedMCUs) {
  TTempFolder folder;
  const std::string path = folder / "p.jpg";
  TFixtureOptions options = Layout({{2, 2}, {1, 1}, {1, 1}});
  const TBytes source = EncodeFixture(SourceWidth, SourceHeight, options);
  WriteAll(path, source);
  TImageJob job = LosslessJob(TCaptionCorner::TopLeft);
  job.LosslessAlign = true;
  const TBytes written = *Rewrite(path, job).Bytes;
  const TBitmap after = StoredPixels(written);
  const TCoefficientComparison blocks = CompareCoefficients(source, written);
  // A box in the top left corner is taken to start at 0, 0, so its right and bottom limits
  // describe it fully. With MCUs 16 wide, a change in column 1 gives (1 + 1) * 16 = 32.
  int right = 0, bottom = 0;
  for (const auto& [column, row] : blocks.DifferingMcus) {
    right = std::max(right, (column + 1) * blocks.McuWidth);
    bottom = std::max(bottom, (row + 1) * blocks.McuHeight);
  }
  // If no MCU had changed, both loops below would be empty and the test would pass without
  // checking a pixel.
  ASSERT_GT(right, 0);
  // The last MCUs reach past the picture: three rows of 16 end at 48, while the picture has 45
  // lines.
  for (int y = 0; y < std::min(bottom, SourceHeight); ++y) {
    for (int x = 0; x < std::min(right, SourceWidth); ++x) {
      const TRGB p = after.Pixel(x, y);
      // Distance to the nearer of background and letter colour, so a leftover pixel of the texture
      // stands out from both.
      const int darkest = std::min(ChannelDistance(p, RGBBlack), ChannelDistance(p, RGBWhite));
      // Fatal, so that the first bad pixel is reported and not every one after it.
      ASSERT_LT(darkest, 100) << "at " << x << ", " << y;
    }
  }
}

}  // namespace
