// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Orientation.h"

#include <cstring>
#include <utility>

namespace {
// A value outside 1 to 8, such as 0 or 9, counts as 1, so the picture is taken as stored.
int Normalised(int orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 1; }
}  // namespace

bool OrientationSwapsAxes(int orientation) { return Normalised(orientation) >= 5; }

void ShownSize(int orientation, int storedWidth, int storedHeight, int& shownWidth, int& shownHeight) {
  shownWidth = storedWidth;
  shownHeight = storedHeight;
  if (OrientationSwapsAxes(orientation)) std::swap(shownWidth, shownHeight);
}

// Maps a pixel of the shown picture to the stored pixel it comes from; the size is the stored one.
// x and y are not checked: a position outside the picture maps to one outside, which ShownRect in
// LosslessCaption.cpp needs for blocks that cross an edge.
TPixelPosition StoredPosition(int orientation, int x, int y, int storedWidth, int storedHeight) {
  const int right = storedWidth - 1, bottom = storedHeight - 1;
  switch (Normalised(orientation)) {
    case 2: return {right - x, y};
    case 3: return {right - x, bottom - y};
    case 4: return {x, bottom - y};
    case 5: return {y, x};
    // Stored 100 x 50, the shown corner (0, 0) comes from (0, 49), the stored bottom left.
    case 6: return {y, bottom - x};
    case 7: return {right - y, bottom - x};
    case 8: return {right - y, x};
    default: return {x, y};
  }
}

TBitmap OrientRaster(const TBitmap& stored, int orientation) {
  if (Normalised(orientation) == 1 || stored.Empty()) return stored;
  int width = 0, height = 0;
  ShownSize(orientation, stored.Width(), stored.Height(), width, height);
  TBitmap shown;
  shown.Allocate(width, height, stored.PixelFormat());
  // Pixels are copied as raw bytes, so palette indices keep their colours only with the same
  // palette.
  shown.SetPalette(stored.Palette());
  const int pixelBytes = stored.BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    uint8_t* out = shown.MutableScanLine(y);
    for (int x = 0; x < width; ++x, out += pixelBytes) {
      const TPixelPosition from = StoredPosition(orientation, x, y, stored.Width(), stored.Height());
      const uint8_t* in = stored.ScanLine(from.Y) + static_cast<size_t>(from.X) * pixelBytes;
      std::memcpy(out, in, static_cast<size_t>(pixelBytes));
    }
  }
  return shown;
}
