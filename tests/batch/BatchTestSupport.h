// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Fixtures for the tests of a run: photo-like JPEG files made on the fly, whole-file
// reads, and copies that a test may rewrite.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../platform/TestFiles.h"  // TTempFolder, TScopedEnv, ReadText, WriteText, TFileSizeLimit
#include "Bitmap.h"
#include "JPEGImage.h"

namespace batchtest {

// Writes a width x height picture of gradients and a little texture at path.
inline void MakePicture(const std::string& path, int width, int height, int seed = 0) {
  TBitmap raster;
  raster.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raster.MutableScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / width + seed);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height);
      row[3 * x + 2] = static_cast<uint8_t>((x * 7 + y * 13 + seed * 31) % 256);
    }
  }
  TJPEGImage image;
  image.AssignRaster(std::move(raster));
  image.SaveFile(path);
}

// The stored size of the JPEG file at path.
inline std::pair<int, int> StoredSize(const std::string& path) {
  TJPEGImage image;
  image.LoadFile(path);
  return {image.Width(), image.Height()};
}

// The names in folder that start with ".": what a safe replacement leaves when it fails
// to clean up.
inline std::vector<std::string> HiddenNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : TTempFolder::NamesIn(folder)) {
    if (!name.empty() && name[0] == '.') names.push_back(name);
  }
  return names;
}

}  // namespace batchtest
