// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A picture far larger than the memory it is allowed is still resized and captioned:
// the operations stream rows instead of holding the decoded picture.

#include <sys/resource.h>

#include <fstream>

#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "JPEGImage.h"
#include "Picture.h"
#include "SysUtils.h"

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
  const TBytes exif = OrientationExif(6);
  TBytes turned{plain[0], plain[1], 0xFF, 0xE1, 0, static_cast<unsigned char>(exif.size() + 2)};
  turned.insert(turned.end(), exif.begin(), exif.end());
  turned.insert(turned.end(), plain.begin() + 2, plain.end());
  WriteAll(folder / "turned.jpg", turned);
  TPictureHolder image1(105, 33);
  std::string message;
  {
    TAddressSpaceLimit limit(96ull << 20);
    message = ErrorMessage([&] {
      ResizeImage(image1, path, 800, 600);
      AddCaption(path, "12/31/99 large", 18);
      AddCaption(folder / "caption.jpg", "12/31/99 large", 18);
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
    captionMessage = ErrorMessage([&] { AddCaption(path, "x", 12); });
  }
  EXPECT_EQ(resizeMessage, SOutOfMemory);
  EXPECT_EQ(captionMessage, SOutOfMemory);
  EXPECT_EQ(ReadAll(path), original);
}

}  // namespace
