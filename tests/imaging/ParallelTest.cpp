// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The operations keep no state that one file's work could change under another's: run
// on several threads at once, each file comes out with the bytes it gets alone.

#include <thread>

#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "Picture.h"

using namespace imagingtest;

namespace {

// Sources that take every path: plain, progressive, greyscale, turned, with a profile.
TBytes Source(int i) {
  TFixtureOptions options;
  options.Progressive = i % 2 == 1;
  options.Greyscale = i % 3 == 2;
  if (i % 4 == 3) options.ExifPayload = OrientationExif(1 + i % 8);
  if (i % 5 == 4) options.ICCProfile = TBytes(300, static_cast<unsigned char>(i));
  return EncodeFixture(160 + 8 * i, 120 + 4 * i, options);
}

void Process(const std::string& path, int i) {
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, 96 + i, 72);
  // Every third caption needs fallback faces, shaping and reordering.
  const std::string shaped = i % 3 == 1 ? " \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xE5\x86\x99\xE7\x9C\x9F" : "";
  AddCaption(path, "12/31/99 #" + std::to_string(i) + shaped, 12 + 2 * (i % 4), 96);
}

TEST(ImageOpsParallel, ThreadsGiveTheBytesOfOneAtATime) {
  constexpr int Files = 12;
  TTempFolder folder;
  for (int i = 0; i < Files; ++i) {
    WriteAll(folder / ("alone" + std::to_string(i) + ".jpg"), Source(i));
    WriteAll(folder / ("together" + std::to_string(i) + ".jpg"), Source(i));
  }
  for (int i = 0; i < Files; ++i) Process(folder / ("alone" + std::to_string(i) + ".jpg"), i);
  std::vector<std::string> errors(Files);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < Files; i += 4) {
        const std::string path = folder / ("together" + std::to_string(i) + ".jpg");
        errors[static_cast<size_t>(i)] = ErrorMessage([&] { Process(path, i); });
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < Files; ++i) {
    EXPECT_EQ(errors[static_cast<size_t>(i)], "") << i;
    EXPECT_EQ(ReadAll(folder / ("together" + std::to_string(i) + ".jpg")),
              ReadAll(folder / ("alone" + std::to_string(i) + ".jpg")))
        << "file " << i;
  }
}

}  // namespace
