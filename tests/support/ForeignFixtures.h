// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Small pictures of other formats for the tests of --convert, made with the formats'
// own libraries (never with the readers under test): four quadrants of known colours,
// and the features each format has that a reader must get right.

#include <string>

#include "Bitmap.h"
#include "TestFiles.h"  // TBytes

// The quadrants: red top left, green top right, blue bottom left, and yellow bottom
// right, which is wholly transparent where a picture has alpha (white when laid on
// white). A picture stored turned (an orientation of 2 to 8) holds the quadrants where
// turning them back shows them so.
TRGB QuadrantColour(int quadrant);  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
// The quadrant of pixel (x, y) of a picture shown width x height.
int QuadrantOf(int x, int y, int width, int height);

struct THeifFixture {
  int Width = 48, Height = 32;  // as shown
  bool Avif = false;
  int Orientation = 1;  // written as irot/imir boxes
  bool Alpha = false;
  int BitDepth = 8;  // 8 or 10
  int Primaries = 0, Transfer = 0;  // an nclx box when not 0
  TBytes ICCProfile;  // a prof box when not empty
  TBytes Exif;        // a TIFF-structured EXIF block (ExifBlock), stored with its offset
  int Images = 1;     // more: a burst of copies, the first primary
};
TBytes MakeHeif(const THeifFixture& fixture);

// A still WebP (lossless), or an animation of frames (the first the quadrants, the
// others black).
TBytes MakeWebP(int width, int height, bool alpha, int frames = 1);

enum class TPNGKind { RGB, RGBA, Palette, Grey16, RGB16 };
// Palette: four entries, the transparent quadrant's through tRNS; Grey16 (the red
// channel as grey) and RGB16:
// 16-bit samples of v * 257 + Offset16 (a value between two 8-bit ones).
TBytes MakePNG(int width, int height, TPNGKind kind);
inline constexpr int Offset16 = 200;

enum class TTIFFKind { RGB, Grey, CMYK, RGBA16 };
// Written with the Orientation tag, the quadrants stored so that it shows them upright;
// pages more than 1 adds copies as further directories.
TBytes MakeTIFF(int width, int height, TTIFFKind kind, int orientation = 1, int pages = 1);

// An EXIF block (TIFF structure, no "Exif" header) with this date taken and a GPS
// latitude, made with the metadata library.
TBytes ExifBlock(const std::string& dateTaken, int orientation = 1);

// A small ICC profile header of RGB data, its bytes told apart by seed.
TBytes FakeRGBProfile(unsigned char seed);
