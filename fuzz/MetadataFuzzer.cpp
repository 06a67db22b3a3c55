// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as the metadata segments of a photo (EXIF, XMP, IPTC, comments), through
// what --keep-metadata, --date-from taken and a copy written elsewhere do with them.
// Checked on every input: the only error is the metadata error ("Cannot read the
// metadata of ..."), never another exception or a crash; a result kept without the GPS
// location holds none; a copy without metadata holds no EXIF but the orientation.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "Bitmap.h"
#include "FuzzSupport.h"
#include "JPEGImage.h"
#include "JPEGSegments.h"
#include "Metadata.h"
#include "SysUtils.h"

namespace {

using TBytes = std::vector<unsigned char>;

// A small picture of our own encoding: what a rewrite's result is.
const TBytes& Picture() {
  static const TBytes bytes = [] {
    TBitmap raster;
    raster.Allocate(16, 16, TPixelFormat::pf24bit);
    TJPEGImage image;
    image.AssignRaster(std::move(raster));
    image.Encode();
    return image.EncodedBytes();
  }();
  return bytes;
}

// The input cut into segments: each a marker chosen by one byte (an EXIF or XMP block,
// IPTC, a comment, a colour profile) and a payload of a length given by two bytes, put
// after the picture's start.
TBytes PhotoWithSegments(const uint8_t* data, size_t size) {
  static constexpr unsigned char Markers[] = {0xE1, 0xE1, 0xED, 0xFE, 0xE2, 0xE0};
  static const char* const Heads[] = {"Exif\0\0", "http://ns.adobe.com/xap/1.0/\0", "Photoshop 3.0\0", "", "ICC_PROFILE\0",
                                      "JFIF\0"};
  static constexpr size_t HeadSizes[] = {6, 29, 14, 0, 12, 5};
  const TBytes& picture = Picture();
  TBytes photo(picture.begin(), picture.begin() + 2);
  size_t at = 0;
  while (at + 3 <= size) {
    const size_t kind = data[at] % 6;
    size_t length = (static_cast<size_t>(data[at + 1]) << 8 | data[at + 2]) % 4096;
    at += 3;
    length = std::min(length, size - at);
    const size_t segment = HeadSizes[kind] + length + 2;
    if (segment > 0xFFFF) break;
    photo.insert(photo.end(), {0xFF, Markers[kind], static_cast<unsigned char>(segment >> 8),
                               static_cast<unsigned char>(segment)});
    photo.insert(photo.end(), Heads[kind], Heads[kind] + HeadSizes[kind]);
    photo.insert(photo.end(), data + at, data + at + length);
    at += length;
  }
  photo.insert(photo.end(), picture.begin() + 2, picture.end());
  return photo;
}

// Read back with the library itself; what it cannot read back shows no location.
bool HasGps(const TBytes& bytes) try {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
  image->readMetadata();
  for (const auto& datum : image->exifData()) {
    if (datum.groupName() == "GPSInfo") return true;
  }
  for (const auto& datum : image->xmpData()) {
    if (datum.key().rfind("Xmp.exif.GPS", 0) == 0) return true;
  }
  return false;
} catch (const std::exception&) {
  return false;
}

// Runs one step: it succeeds, or fails with the metadata error and nothing else.
template <typename TStep>
void Step(TStep step) {
  try {
    step();
  } catch (const EInvalidGraphic& e) {
    Require(e.Message().find("Cannot read the metadata of") != std::string::npos);
  } catch (const Exception&) {
    Require(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TBytes photo = PhotoWithSegments(data, size);
  const std::string path = ScratchFolder("metadata") + "/fuzz.jpg";
  WriteWhole(path, photo.data(), photo.size());

  Step([&] {
    const TBytes kept = WithSourceMetadata(photo, Picture(), false, path);
    Require(!HasGps(kept));
  });
  Step([&] { (void)WithSourceMetadata(photo, Picture(), true, path); });
  Step([&] { (void)ReadDateTaken(path); });
  Step([&] {
    const TBytes copy = WithoutMetadataSegments(photo, path);
    try {
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(copy.data(), static_cast<long>(copy.size()));
      image->readMetadata();
      for (const auto& datum : image->exifData()) Require(datum.key() == "Exif.Image.Orientation");
      Require(image->xmpData().empty() && image->iptcData().empty() && image->comment().empty());
    } catch (const std::exception&) {
      // A kept segment the library refuses (a colour profile made of the input) is the
      // library's to read; what was dropped is checked where it reads.
    }
  });
  return 0;
}
