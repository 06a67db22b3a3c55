// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Pictures of other formats, read to the engine's raster: the format is told by the
// file's first bytes, never by its name, and each format has one reader (formats/) that
// alone talks to its library. Every reader gives the picture as shown (its own rotation,
// mirroring and crop applied), eight bits per channel with rounding, transparency laid
// on white, and the colour profile that describes the pixels. Of a file holding several
// pictures (a sequence, a burst, an animation, pages) the primary one, or the first, is
// read. Safe to call from several threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "FileUtils.h"

enum class TPictureFormat { Unknown, JPEG, HEIF, AVIF, WebP, PNG, TIFF };

// The format that bytes begin like; Unknown for none of these.
TPictureFormat SniffPictureFormat(const unsigned char* bytes, size_t size);
// The same for the file at path, from its first bytes; Unknown when it cannot be read.
TPictureFormat SniffPictureFile(const std::string& path);
// "JPEG", "HEIF", "AVIF", "WebP", "PNG", "TIFF".
const char* PictureFormatName(TPictureFormat format);

// What a picture's header tells, read without decoding its pixels.
struct TForeignHeader {
  TPictureFormat Format = TPictureFormat::Unknown;
  int Width = 0, Height = 0;  // as shown
  int Images = 1;             // pictures, frames or pages the file holds; the first is read
  // What decoding takes besides the file's bytes and the raster: the library's own
  // buffers of the whole picture.
  uint64_t DecodeWorkBytes = 0;
};

// A picture read to the raster, and what it was read from.
struct TForeignPicture {
  TForeignHeader Header;
  TBitmap Raster;  // pf24bit, as shown
  std::vector<unsigned char> ICCProfile;  // empty: sRGB
};

// The header of bytes (the file at path): raises EInvalidGraphic naming path and the
// format for a damaged or truncated file, for a picture whose format is not one of
// these, and for one that is refused (high dynamic range).
TForeignHeader ReadForeignHeader(const std::vector<unsigned char>& bytes, const std::string& path);

// The picture of bytes, with the errors of ReadForeignHeader; checks first that its
// buffers fit in memory (EOutOfMemory). With a size to cover (both above 0), a reader
// whose library scales while decoding (WebP) may give a smaller raster that still covers
// coverWidth x coverHeight: what a filter that shrinks it further wants, for less work.
// Otherwise the raster has the header's size: pixels of another size (a stream that
// disagrees with its boxes) raise EInvalidGraphic as a damaged file.
TForeignPicture ReadForeignPicture(const std::vector<unsigned char>& bytes, const std::string& path,
                                   int coverWidth = 0, int coverHeight = 0);

// What the metadata library reads the picture's EXIF, XMP and IPTC from: the file's own
// bytes, or for HEIF and AVIF, whose boxes it does not read in every layout, a JPEG of
// no pixels holding their EXIF and XMP blocks. Raises as ReadForeignHeader.
std::vector<unsigned char> MetadataSourceOf(const std::vector<unsigned char>& bytes, const std::string& path);
