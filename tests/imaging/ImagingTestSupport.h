// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Fixtures for the imaging tests: small JPEG files encoded on the fly with libjpeg,
// byte-level surgery on their headers, a marker walker for checking what was written,
// and byte-level file reads and writes.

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
#include "../platform/TestFiles.h"  // TTempFolder, TFileSizeLimit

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

using TBytes = std::vector<unsigned char>;

inline TBytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The colour of fixture pixel (x, y): smooth, so that JPEG keeps it close.
using TPattern = std::function<TRGB(int x, int y)>;

inline TRGB GradientPattern(int x, int y) {
  return TRGB{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 2), static_cast<uint8_t>(128)};
}

struct TFixtureOptions {
  int Quality = 85;
  bool Progressive = false;
  bool Greyscale = false;
  bool Cmyk = false;
  bool Arithmetic = false;
  bool FullChroma = false;       // 4:4:4 instead of 4:2:0
  int LumaH = 0, LumaV = 0;      // luma sampling factors when above 0 (2, 2 is 4:2:0)
  int RestartRows = 0;           // a restart marker every so many MCU rows when above 0
  bool Comment = false;          // a COM segment
  bool Exif = false;             // an APP1 "Exif" segment
  TBytes ExifPayload;            // an APP1 segment with this payload when not empty
  TBytes ICCProfile;             // embedded when not empty
  TPattern Pattern = GradientPattern;
};

// An APP1 "Exif" payload whose first directory holds one entry, the Orientation tag
// (0x0112) with value, of type SHORT (3) unless another is given.
inline TBytes OrientationExif(int value, unsigned char type = 3) {
  const unsigned char v = static_cast<unsigned char>(value);
  // Big-endian TIFF header; directory at offset 8; entry: tag, type, count 1, value.
  return TBytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                0x01, 0x12, 0, type, 0, 0, 0, 1, 0, v, 0, 0, 0, 0, 0, 0};
}

// Encodes a width x height picture with libjpeg.
inline TBytes EncodeFixture(int width, int height, const TFixtureOptions& options = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  int components = 3;
  if (options.Greyscale) {
    components = 1;
    info.in_color_space = JCS_GRAYSCALE;
  } else if (options.Cmyk) {
    components = 4;
    info.in_color_space = JCS_CMYK;
  } else {
    info.in_color_space = JCS_RGB;
  }
  info.input_components = components;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.Quality, TRUE);
  if (options.FullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (options.LumaH > 0) info.comp_info[0].h_samp_factor = options.LumaH;
  if (options.LumaV > 0) info.comp_info[0].v_samp_factor = options.LumaV;
  info.restart_in_rows = options.RestartRows;
  if (options.Progressive) jpeg_simple_progression(&info);
  info.arith_code = options.Arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  if (options.Exif) {
    const char exif[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif), sizeof exif - 1);
  }
  if (!options.ExifPayload.empty()) {
    const TBytes& exif = options.ExifPayload;
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  if (!options.ICCProfile.empty()) {
    jpeg_write_icc_profile(&info, options.ICCProfile.data(), static_cast<unsigned>(options.ICCProfile.size()));
  }
  if (options.Comment) {
    const char comment[] = "a comment";
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), sizeof comment - 1);
  }
  std::vector<unsigned char> row(static_cast<size_t>(width) * components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      const TRGB c = options.Pattern(x, y);
      unsigned char* p = row.data() + static_cast<size_t>(x) * components;
      if (components == 1) {
        p[0] = c.R;
      } else {
        p[0] = c.R, p[1] = c.G, p[2] = c.B;
        if (components == 4) p[3] = 0;
      }
    }
    JSAMPROW rowPointer = row.data();
    jpeg_write_scanlines(&info, &rowPointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  TBytes bytes(buffer, buffer + size);
  free(buffer);
  return bytes;
}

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
