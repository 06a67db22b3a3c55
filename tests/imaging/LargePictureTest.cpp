// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A picture far larger than the memory it is allowed is still resized and captioned:
// the operations stream rows instead of holding the decoded picture; and the memory a
// job is said to need before it starts is what it takes.

#include <sys/resource.h>

#include <fstream>

#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "JPEGImage.h"
#include "Picture.h"
#include "SysUtils.h"
#include "TextStamp.h"

using namespace imagingtest;

namespace {

uint64_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Lowers the address-space limit to what the process maps now plus room, for its scope.
class TAddressSpaceLimit {
public:
  explicit TAddressSpaceLimit(uint64_t room) {
    getrlimit(RLIMIT_AS, &FSaved);
    rlimit lowered = FSaved;
    lowered.rlim_cur = MappedBytes() + room;
    if (FSaved.rlim_cur != RLIM_INFINITY && FSaved.rlim_cur < lowered.rlim_cur) lowered.rlim_cur = FSaved.rlim_cur;
    setrlimit(RLIMIT_AS, &lowered);
  }
  ~TAddressSpaceLimit() { setrlimit(RLIMIT_AS, &FSaved); }
  TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
  TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

private:
  rlimit FSaved{};
};

// An encoded picture with an EXIF orientation segment put in after its start marker, so
// that a large picture is encoded once for both ways of storing it.
TBytes WithOrientation(const TBytes& plain, int orientation) {
  const TBytes exif = OrientationExif(orientation);
  TBytes turned{plain[0], plain[1], 0xFF, 0xE1, 0, static_cast<unsigned char>(exif.size() + 2)};
  turned.insert(turned.end(), exif.begin(), exif.end());
  turned.insert(turned.end(), plain.begin() + 2, plain.end());
  return turned;
}

// 12000 x 9000 takes 324 MB decoded; the limit leaves 96 MB, so only streaming fits,
// for a picture stored as shown and for one stored on its side.
TEST(LargePicture, ResizeAndCaptionFitUnderAnAddressSpaceLimit) {
  if (AddressSanitizer) {
    GTEST_SKIP() << AddressSpaceLimitUnderSanitizer;
  }
  TTempFolder folder;
  const std::string path = folder / "large.jpg";
  TFixtureOptions options;
  options.Quality = 75;
  options.Pattern = [](int x, int y) {
    return TRGB{static_cast<uint8_t>(x / 47), static_cast<uint8_t>(y / 36), static_cast<uint8_t>((x + y) / 83)};
  };
  const TBytes plain = EncodeFixture(12000, 9000, options);
  WriteAll(path, plain);
  WriteAll(folder / "caption.jpg", plain);
  // The same picture marked "turn a quarter clockwise": its stored rows become columns.
  WriteAll(folder / "turned.jpg", WithOrientation(plain, 6));
  TPictureHolder image1(105, 33);
  std::string message;
  {
    TAddressSpaceLimit limit(96ull << 20);
    message = ErrorMessage([&] {
      ResizeImage(image1, path, 800, 600);
      AddCaption(path, "12/31/99 large", 18, 96);
      AddCaption(folder / "caption.jpg", "12/31/99 large", 18, 96);
      ResizeImage(image1, folder / "turned.jpg", 800, 600);
    });
  }
  EXPECT_EQ(message, "");
  TJPEGImage resized, captioned, turnedResized;
  resized.LoadFile(path);
  EXPECT_EQ(resized.Width(), 800);
  EXPECT_EQ(resized.Height(), 600);
  turnedResized.LoadFile(folder / "turned.jpg");
  EXPECT_EQ(turnedResized.Width(), 600);
  EXPECT_EQ(turnedResized.Height(), 800);
  captioned.LoadFile(folder / "caption.jpg");
  EXPECT_EQ(captioned.Width(), 12000);
  EXPECT_EQ(captioned.Height(), 9000);
  EXPECT_EQ(QuantisationTables(ReadAll(folder / "caption.jpg")), ReferenceQuantisationTables(90));
}

struct TPeakCase {
  const char* Name;
  bool Resize, Caption;
  int Orientation;
  bool Progressive;
  TResizeFilter Filter = TResizeFilter::Nearest;
};

std::ostream& operator<<(std::ostream& out, const TPeakCase& c) { return out << c.Name; }

class PeakMemory : public ::testing::TestWithParam<TPeakCase> {};

// What the scheduler of a parallel run is told a file will take is enough: the job
// runs under an address-space limit of exactly that much above what the process maps.
TEST_P(PeakMemory, JobFitsInWhatRewritePeakMemorySays) {
  if (AddressSanitizer) {
    GTEST_SKIP() << AddressSpaceLimitUnderSanitizer;
  }
  const TPeakCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / "p.jpg";
  TFixtureOptions options;
  options.Quality = 75;
  options.Progressive = c.Progressive;
  if (c.Orientation != 1) options.ExifPayload = OrientationExif(c.Orientation);
  options.Pattern = [](int x, int y) {
    return TRGB{static_cast<uint8_t>(x / 13 + y), static_cast<uint8_t>(y / 7), static_cast<uint8_t>((x ^ y) & 0xF0)};
  };
  WriteAll(path, EncodeFixture(3000, 2000, options));
  TImageJob job;
  job.Resize = c.Resize;
  job.Width = 800;
  job.Height = 600;
  job.Filter = c.Filter;
  job.Fit = c.Filter == TResizeFilter::Smooth;
  job.Caption = c.Caption;
  job.Text = "12/31/99 peak";
  job.FontSize = 18;
  // The face is found and mapped once per process, before any job.
  MeasureText(job.Text, "Terminal", job.FontSize, job.DotsPerInch);
  const uint64_t peak = RewritePeakMemory(path, job);
  const uint64_t raster = 3000ull * 2000 * 3;
  if (c.Resize && c.Orientation == 1 && !c.Progressive) {
    EXPECT_LT(peak, raster / 2 + (16u << 20)) << "the streamed resize holds no decoded picture";
  }
  if (!c.Resize && c.Caption && c.Orientation == 6) {
    EXPECT_GT(peak, 2 * raster) << "a turned caption holds the picture twice";
  }
  std::string message;
  {
    TAddressSpaceLimit limit(peak);
    message = ErrorMessage([&] { RewritePicture(nullptr, path, job); });
  }
  EXPECT_EQ(message, "");
}

INSTANTIATE_TEST_SUITE_P(Jobs, PeakMemory,
                         ::testing::Values(TPeakCase{"Resize", true, false, 1, false},
                                           TPeakCase{"ResizeTurned", true, false, 6, false},
                                           TPeakCase{"Caption", false, true, 1, false},
                                           TPeakCase{"CaptionProgressive", false, true, 1, true},
                                           TPeakCase{"CaptionTurned", false, true, 6, false},
                                           TPeakCase{"CaptionUpsideDownProgressive", false, true, 3, true},
                                           TPeakCase{"ResizeAndCaption", true, true, 1, true},
                                           TPeakCase{"ResizeAndCaptionTurned", true, true, 8, false},
                                           TPeakCase{"SmoothFit", true, false, 1, false, TResizeFilter::Smooth},
                                           TPeakCase{"SmoothFitTurnedProgressive", true, true, 6, true,
                                                     TResizeFilter::Smooth}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The smooth filter over a reduced-scale decode holds a few rows of the picture at an
// eighth of its size: 16000 x 12000 (576 MB decoded, 72 MB even at a quarter) fits in
// 40 MB beside its file, as shown and stored on its side, and so does enlarging a
// small picture; the result is the size asked for.
TEST(LargePicture, SmoothFitStreamsUnderAnAddressSpaceLimit) {
  if (AddressSanitizer) {
    GTEST_SKIP() << AddressSpaceLimitUnderSanitizer;
  }
  TTempFolder folder;
  TFixtureOptions options;
  options.Quality = 75;
  options.Pattern = [](int x, int y) {
    return TRGB{static_cast<uint8_t>(x / 63), static_cast<uint8_t>(y / 47), static_cast<uint8_t>((x + y) / 111)};
  };
  const TBytes plain = EncodeFixture(16000, 12000, options);
  WriteAll(folder / "huge.jpg", plain);
  WriteAll(folder / "turned.jpg", WithOrientation(plain, 8));
  WriteAll(folder / "small.jpg", EncodeFixture(64, 48, options));
  TImageJob job;
  job.Resize = true;
  job.Fit = true;
  job.Filter = TResizeFilter::Smooth;
  job.Width = 800;
  job.Height = 600;
  std::string message;
  {
    TAddressSpaceLimit limit(plain.size() + (40ull << 20));
    message = ErrorMessage([&] {
      for (const char* name : {"huge.jpg", "turned.jpg", "small.jpg"}) {
        WriteRewrittenPicture(folder / name, RewritePicture(nullptr, folder / name, job));
      }
    });
  }
  EXPECT_EQ(message, "");
  EXPECT_EQ(StoredSize(folder / "huge.jpg"), std::make_pair(800, 600));
  EXPECT_EQ(StoredSize(folder / "turned.jpg"), std::make_pair(600, 800));
  EXPECT_EQ(StoredSize(folder / "small.jpg"), std::make_pair(800, 600));
}

// A header that cannot be read counts the file twice; a missing file nothing.
TEST(PeakMemoryFigure, UnreadableHeaderAndMissingFile) {
  TTempFolder folder;
  WriteAll(folder / "x.jpg", TBytes(24, 'x'));
  TImageJob job;
  job.Resize = true;
  job.Width = 80;
  job.Height = 60;
  EXPECT_EQ(RewritePeakMemory(folder / "x.jpg", job), 48u) << "the job fails early on it";
  EXPECT_EQ(RewritePeakMemory(folder / "missing.jpg", job), 0u);
}

// A file of several scans needs libjpeg's coefficient buffer for the whole picture:
// 65500 x 65500 asks for about 13 GB of it, which the limit refuses before anything is
// allocated, and the file stays as it was.
TEST(LargePicture, ProgressivePictureBeyondTheLimitIsRefusedUntouched) {
  TTempFolder folder;
  const std::string path = folder / "huge.jpg";
  TFixtureOptions options;
  options.Progressive = true;
  const TBytes original = PatchFrame(EncodeFixture(16, 16, options), [](unsigned char* sof) {
    sof[5] = 0xFF, sof[6] = 0xDC;  // 65500 rows
    sof[7] = 0xFF, sof[8] = 0xDC;  // 65500 columns
  });
  WriteAll(path, original);
  TPictureHolder image1(105, 33);
  std::string resizeMessage, captionMessage;
  {
    TAddressSpaceLimit limit(4ull << 30);
    resizeMessage = ErrorMessage([&] { ResizeImage(image1, path, 800, 600); });
    captionMessage = ErrorMessage([&] { AddCaption(path, "x", 12, 96); });
  }
  EXPECT_EQ(resizeMessage, SOutOfMemory);
  EXPECT_EQ(captionMessage, SOutOfMemory);
  EXPECT_EQ(ReadAll(path), original);
}

}  // namespace
