// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The reference the streaming operations are held to: the picture decoded whole with
// libjpeg (floating-point DCT, fancy upsampling, block smoothing; greyscale dithered to
// 236 greys), turned as its EXIF orientation says, stretched by nearest neighbour (the
// reference stretch) or stamped, and encoded as the operations encode. Written here,
// apart from the engine, so that the engine's row skipping and streaming are compared
// with a path that has neither. Also the sampling layouts libjpeg accepts, for tables
// that cover them all.

#include <string>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "TestFiles.h"  // TBytes

using TRect = TPixelRect;

// Scales the whole source onto rect of target by nearest-neighbour sampling: target
// pixel (x, y) takes source pixel ((x - rect.Left) * sourceWidth / rectWidth, (y -
// rect.Top) * sourceHeight / rectHeight), no averaging; an indexed source gives its
// palette colours. Pixels of rect outside the target are clipped. The target is 24-bit.
void DrawStretched(TBitmap& target, const TBitmap& source, const TRect& rect);

// Each component's sampling factors, horizontal and vertical.
using TLayout = std::vector<std::pair<int, int>>;

// "2x2_1x1_1x1".
std::string LayoutName(const TLayout& layout);

// Every layout of three components that libjpeg writes and decodes: factors 1 to 4, at
// most 10 blocks per MCU, and each component's factors dividing the largest ones (the
// decoder has no fractional upsampling).
std::vector<TLayout> AcceptedColourLayouts();

// Encodes raster (24-bit, or indexed through its palette) as the operations do: libjpeg's
// defaults at quality (baseline tables), floating-point DCT, progressive when asked,
// carrying iccProfile when not empty.
TBytes EncodeAsTheOperations(const TBitmap& raster, int quality, bool progressive, const TBytes& iccProfile);

// What the resize writes for file at width x height (turned for a picture shown taller
// than wide).
TBytes WholePictureResize(const TBytes& file, int width, int height);

// What the caption writes for file.
TBytes WholePictureCaption(const TBytes& file, const std::string& text, int fontSize, int dotsPerInch);
