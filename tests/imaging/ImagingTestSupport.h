// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Fixtures for the imaging tests: byte-level surgery on JPEG headers, a marker walker
// for checking what was written, and raster comparisons; the pictures themselves come
// from the shared test support.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Bitmap.h"
#include "Pictures.h"   // EncodeFixture, TFixtureOptions, OrientationExif
#include "TestFiles.h"  // TTempFolder, TFileSizeLimit, ReadAll, WriteAll

namespace imagingtest {

// AddressSanitizer reserves terabytes of address space for its shadow memory up front,
// so a test that lowers RLIMIT_AS cannot run under it: its allocator fails or waits.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitizer = true;
#else
inline constexpr bool AddressSanitizer = false;
#endif
#else
inline constexpr bool AddressSanitizer = false;
#endif
inline constexpr const char* AddressSpaceLimitUnderSanitizer =
    "AddressSanitizer's shadow memory leaves no room for an address-space limit";

// The colour profile embedded in a JPEG file, put together from its APP2 chunks; empty
// when there is none.
inline TBytes ICCProfileOf(const TBytes& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  JOCTET* data = nullptr;
  unsigned int length = 0;
  TBytes profile;
  if (jpeg_read_icc_profile(&info, &data, &length)) profile.assign(data, data + length);
  free(data);
  jpeg_destroy_decompress(&info);
  return profile;
}

// One marker segment of a JPEG file, up to and including the first SOS.
struct TSegment {
  unsigned char Marker = 0;
  size_t Offset = 0;  // of the 0xFF
  TBytes Payload;     // without the length field
};

inline std::vector<TSegment> Segments(const TBytes& bytes) {
  std::vector<TSegment> segments;
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return segments;
  segments.push_back(TSegment{0xD8, 0, {}});
  size_t i = 2;
  while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
    const unsigned char marker = bytes[i + 1];
    const size_t length = static_cast<size_t>(bytes[i + 2]) << 8 | bytes[i + 3];
    if (length < 2 || i + 2 + length > bytes.size()) break;
    segments.push_back(TSegment{marker, i, TBytes(bytes.begin() + static_cast<long>(i) + 4,
                                                  bytes.begin() + static_cast<long>(i + 2 + length))});
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return segments;
}

inline const TSegment* FindSegment(const std::vector<TSegment>& segments, unsigned char marker) {
  for (const TSegment& s : segments) {
    if (s.Marker == marker) return &s;
  }
  return nullptr;
}

inline size_t SegmentOffset(const TBytes& bytes, unsigned char marker) {
  const auto segments = Segments(bytes);
  const TSegment* s = FindSegment(segments, marker);
  return s ? s->Offset : std::string::npos;
}

// The first frame header, whichever SOF kind.
inline const TSegment* FrameHeader(const std::vector<TSegment>& segments) {
  for (const TSegment& s : segments) {
    if (s.Marker >= 0xC0 && s.Marker <= 0xCF && s.Marker != 0xC4 && s.Marker != 0xC8 && s.Marker != 0xCC) return &s;
  }
  return nullptr;
}

// Overwrites the frame header's fields: precision, height, width, marker kind.
inline TBytes PatchFrame(TBytes bytes, std::function<void(unsigned char* sof)> patch) {
  const auto segments = Segments(bytes);
  const TSegment* sof = FrameHeader(segments);
  if (sof) patch(bytes.data() + sof->Offset);
  return bytes;
}

// All quantisation table payloads, in file order.
inline TBytes QuantisationTables(const TBytes& bytes) {
  TBytes tables;
  for (const TSegment& s : Segments(bytes)) {
    if (s.Marker == 0xDB) tables.insert(tables.end(), s.Payload.begin(), s.Payload.end());
  }
  return tables;
}

// What libjpeg's jpeg_set_quality makes for quality, baseline forced.
inline TBytes ReferenceQuantisationTables(int quality) {
  TFixtureOptions options;
  options.Quality = quality;
  return QuantisationTables(EncodeFixture(16, 16, options));
}

inline const TBytes& PngBytes() {
  static const TBytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R',
                          0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE};
  return png;
}

inline int ChannelDistance(TRGB a, TRGB b) {
  return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
}

// The largest channel difference between two rasters of the same size over the pixels
// where include(x, y) holds.
inline int MaxDifference(const TBitmap& a, const TBitmap& b, const std::function<bool(int, int)>& include) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (include(x, y)) worst = std::max(worst, ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)));
    }
  }
  return worst;
}

inline TBitmap FilledRaster(int width, int height, TRGB colour) {
  TBitmap raster;
  raster.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = raster.MutableScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) p[0] = colour.R, p[1] = colour.G, p[2] = colour.B;
  }
  return raster;
}

// The message of the Exception-derived error that action raises, or "" when none.
template <typename TAction>
std::string ErrorMessage(TAction action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::string();
}

}  // namespace imagingtest
