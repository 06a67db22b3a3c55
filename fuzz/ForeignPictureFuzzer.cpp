// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as a picture of another format, through its reader as --convert reads it:
// the format told by the content, the header, then the pixels. Every failure is one of
// our exceptions, never an abort; a picture read has the size its header gave, as an
// RGB raster (one whose pixels disagree with its header is refused as damaged), and the metadata source is made without a fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ForeignPicture.h"
#include "FuzzSupport.h"
#include "SysUtils.h"

// libheif 1.15 keeps a few blocks of its own when a damaged file stops its parser or
// its AV1 and HEVC decoders half-way (dav1d, libde265). The leak check here is for our
// code, which holds every libheif object in an owner that frees it; the tests, which
// check leaks without this, see that those owners work.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libheif.so\nleak:libdav1d.so\nleak:libde265.so\n";
}

namespace {

// Pictures larger than this are read to their header only: the fuzzer's memory limit is
// there to find leaks and overruns, not to measure the size of pictures it invents.
constexpr long long kMaxPixels = 512 * 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  TForeignHeader header;
  try {
    header = ReadForeignHeader(bytes, "fuzz");
  } catch (const Exception&) {
    return 0;
  }
  Require(header.Width > 0 && header.Height > 0 && header.Images >= 1);
  try {
    (void)MetadataSourceOf(bytes, "fuzz");
  } catch (const Exception&) {
  }
  if (static_cast<long long>(header.Width) * header.Height > kMaxPixels) return 0;
  try {
    const TForeignPicture picture = ReadForeignPicture(bytes, "fuzz");
    Require(picture.Raster.PixelFormat() == TPixelFormat::pf24bit);
    Require(picture.Raster.Width() == header.Width && picture.Raster.Height() == header.Height);
    Require(picture.Header.Width == header.Width && picture.Header.Height == header.Height);
  } catch (const Exception&) {
  }
  return 0;
}
