// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A caption painted into the blocks of a JPEG file that its box touches, the rest of
// the file's coefficients kept: no generation loss outside the caption.

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CaptionStyle.h"
#include "JPEGSegments.h"  // OrientationOnlyExif

class TJPEGImage;

// The stored pixels of the rectangle shown of a picture stored storedWidth x
// storedHeight under orientation.
TPixelRect StoredRect(int orientation, const TPixelRect& shown, int storedWidth, int storedHeight);

// image's file with text placed as PlaceCaption places it on the picture as shown, the
// box and glyphs turned into the stored orientation; the picture stays stored as it
// was (RepaintBlocks). With alignToBlocks the box's background fills the whole MCUs it
// touches, so that no pixel of the picture in them is encoded again (not with a style
// without background). The file keeps its colour profile, and its EXIF orientation as
// a tag of its own; other metadata is left to the caller.
std::vector<unsigned char> CaptionInBlocks(const TJPEGImage& image, const std::string& text, int32_t fontSize,
                                           int dotsPerInch, const TCaptionStyle& style, bool alignToBlocks);
