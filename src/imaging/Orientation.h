// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The eight EXIF orientations as geometry: which stored pixel is shown where. Values
// are the tag's: 1 as stored, 2 mirrored, 3 turned half way, 4 flipped upside down,
// 5 to 8 the same four with rows and columns exchanged (6: turn a quarter clockwise to
// show, 8: a quarter anticlockwise). Anything outside 1 to 8 counts as 1.

#include "Bitmap.h"

// True where stored rows become shown columns (5 to 8): the shown size is the stored
// size turned.
bool OrientationSwapsAxes(int orientation);

// The shown size of a picture stored width x height.
void ShownSize(int orientation, int storedWidth, int storedHeight, int& shownWidth, int& shownHeight);

// The stored position of shown pixel (x, y).
struct TPixelPosition {
  int X = 0, Y = 0;
};
TPixelPosition StoredPosition(int orientation, int x, int y, int storedWidth, int storedHeight);

// The raster as shown: a new raster of the shown size with the same pixel format and
// palette. Orientation 1 returns stored itself (sharing its pixels).
TBitmap OrientRaster(const TBitmap& stored, int orientation);
