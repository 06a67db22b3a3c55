// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The test programs' one maker of JPEG fixtures: pictures encoded on the fly with
// libjpeg itself, so that a fixture never depends on the code under test.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Bitmap.h"  // TRGB
#include "TestFiles.h"

// The colour of fixture pixel (x, y).
using TPattern = std::function<TRGB(int x, int y)>;

// Smooth, so that JPEG keeps it close.
TRGB GradientPattern(int x, int y);

struct TFixtureOptions {
  int Quality = 85;
  bool Progressive = false;
  bool Greyscale = false;
  bool Cmyk = false;
  bool Arithmetic = false;
  bool FullChroma = false;       // 4:4:4 instead of 4:2:0
  bool FloatDCT = false;         // the floating-point transform, as the operations encode
  int LumaH = 0, LumaV = 0;      // luma sampling factors when above 0 (2, 2 is 4:2:0)
  std::vector<std::pair<int, int>> Sampling;  // each component's factors, when not empty
  int RestartRows = 0;           // a restart marker every so many MCU rows when above 0
  bool Comment = false;          // a COM segment
  bool Exif = false;             // an APP1 "Exif" segment
  TBytes ExifPayload;            // an APP1 segment with this payload when not empty
  TBytes ICCProfile;             // embedded when not empty
  TPattern Pattern = GradientPattern;
};

// Fixture options for the common kinds.
TFixtureOptions Progressive();
TFixtureOptions Greyscale(bool progressive = false);

// An APP1 "Exif" payload whose first directory holds one entry, the Orientation tag
// (0x0112) with value, of type SHORT (3) unless another is given.
TBytes OrientationExif(int value, unsigned char type = 3);

// Encodes a width x height picture.
TBytes EncodeFixture(int width, int height, const TFixtureOptions& options = {});

// Writes a photo-like width x height picture at path: gradients and a little texture,
// which seed shifts so that pictures of one size still differ.
void MakePicture(const std::string& path, int width, int height, int seed = 0);

// The stored size of the JPEG file at path.
std::pair<int, int> StoredSize(const std::string& path);

// The luminance quantization table of the JPEG file at path, in the file's order; and
// the one libjpeg's encoder makes for quality (baseline): equal tables tell the quality
// a file was written at.
std::vector<int> LumaQuantTable(const std::string& path);
std::vector<int> StandardLumaQuantTable(int quality);

// Metadata a fixture carries, written with the metadata library (exiv2), never with
// the code under test: each key ("Exif.Photo.FNumber", "Xmp.dc.title",
// "Iptc.Application2.City") set from its text in the key's own type, an EXIF thumbnail
// when Thumbnail is not empty, the JPEG comment when Comment is not empty.
struct TFixtureMetadata {
  std::vector<std::pair<std::string, std::string>> Tags;
  TBytes Thumbnail;
  std::string Comment;
};

// Writes metadata into the JPEG file at path, keeping what it holds besides.
void WriteMetadata(const std::string& path, const TFixtureMetadata& metadata);

// Every key of the JPEG file's EXIF, XMP and IPTC data with its value as text, read
// with the metadata library; the comment under "Comment", an EXIF thumbnail's size
// under "Thumbnail".
std::map<std::string, std::string> ReadMetadata(const std::string& path);
