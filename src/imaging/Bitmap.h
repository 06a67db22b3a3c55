// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The raster every image operation works on: 24-bit RGB, or 8-bit indexed with a
// palette (only a decoded greyscale file gives one). Copies share their pixels until
// one of them is drawn on, so handing a raster around costs no copy of the pixels.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

struct TRGB {
  uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRGB&, const TRGB&) = default;
};

inline constexpr TRGB RGBWhite{255, 255, 255};
inline constexpr TRGB RGBBlack{0, 0, 0};

enum class TPixelFormat { pf24bit, pf8bit };

// Pixels [Left, Right) x [Top, Bottom).
struct TPixelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A one-bit stencil: rows top to bottom, Pitch bytes each, the leftmost pixel in the
// top bit of a row's first byte.
struct TBitMask {
  int Width = 0, Height = 0;
  size_t Pitch = 0;
  std::vector<uint8_t> Bits;

  bool Set(int x, int y) const {
    return (Bits[static_cast<size_t>(y) * Pitch + (static_cast<size_t>(x) >> 3)] >> (7 - (x & 7))) & 1;
  }
};

class TBitmap {
public:
  TBitmap() = default;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  TPixelFormat PixelFormat() const { return FFormat; }
  static int BytesPerPixel(TPixelFormat format) { return format == TPixelFormat::pf24bit ? 3 : 1; }
  int BytesPerPixel() const { return BytesPerPixel(FFormat); }
  size_t RowBytes() const { return static_cast<size_t>(FWidth) * BytesPerPixel(); }

  // A new white 24-bit raster; 0 in either direction gives an empty raster. Raises
  // EOutOfMemory when the system has no room for it, and EInvalidGraphic for a
  // negative size.
  void SetSize(int width, int height);

  // A raster whose pixels the caller fills completely (the decoder); the content is
  // undefined until then.
  void Allocate(int width, int height, TPixelFormat format);

  // What Allocate takes from the system for such a raster: its pixels, a large raster
  // rounded up to whole huge pages. The figure the memory check is asked for.
  static uint64_t ReservedBytes(int width, int height, TPixelFormat format);

  // Up to 256 colours; only an indexed raster reads them.
  const std::vector<TRGB>& Palette() const { return FPalette; }
  void SetPalette(std::vector<TRGB> palette) { FPalette = std::move(palette); }

  // Rows are RGB triples (24-bit) or palette indexes (8-bit), top row first.
  const uint8_t* ScanLine(int y) const { return FPixels.get() + static_cast<size_t>(y) * RowBytes(); }
  // Gives this raster pixels of its own first, so drawing never reaches a copy.
  uint8_t* MutableScanLine(int y) { return MutablePixels() + static_cast<size_t>(y) * RowBytes(); }
  uint8_t* MutablePixels();

  // The colour at (x, y); for an indexed raster, its palette colour.
  TRGB Pixel(int x, int y) const;

  // The palette entry nearest to colour (squared distance), for drawing on an indexed
  // raster.
  uint8_t NearestIndex(TRGB colour) const;

  // Drawing: an indexed raster takes the nearest palette entry to colour; nothing is
  // drawn outside the raster.
  // Every pixel of rect in colour.
  void FillRect(const TPixelRect& rect, TRGB colour);
  // The set pixels of mask, its top-left pixel at (x, y), in colour; only those inside
  // clip change.
  void PaintMask(int64_t x, int64_t y, const TBitMask& mask, TRGB colour, const TPixelRect& clip);

private:
  TPixelRect Clipped(const TPixelRect& rect) const;
  // Writes colour (an RGB triple, or its palette index in the first byte) at p.
  void Put(uint8_t* p, const uint8_t* colour) const;

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FFormat = TPixelFormat::pf24bit;
  std::vector<TRGB> FPalette;
  std::shared_ptr<uint8_t[]> FPixels;
};

// Rows of an indexed raster become RGB through a full 256-entry palette.
class TRowColours {
public:
  TRowColours(TPixelFormat format, const std::vector<TRGB>& palette, int width)
      : FIndexed(format == TPixelFormat::pf8bit), FWidth(width) {
    if (!FIndexed) return;
    for (size_t i = 0; i < 256; ++i) FPalette[i] = i < palette.size() ? palette[i] : RGBBlack;
    FRow.resize(static_cast<size_t>(width) * 3);
  }

  // row as RGB: itself, or its colours in a buffer that the next call reuses.
  const uint8_t* RGB(const uint8_t* row) {
    if (!FIndexed) return row;
    uint8_t* out = FRow.data();
    for (int x = 0; x < FWidth; ++x, out += 3) Put(out, row, x);
    return FRow.data();
  }

  // Pixel x of row into out (3 bytes).
  void Put(uint8_t* out, const uint8_t* row, size_t x) const {
    if (FIndexed) {
      const TRGB c = FPalette[row[x]];
      out[0] = c.R, out[1] = c.G, out[2] = c.B;
    } else {
      std::memcpy(out, row + x * 3, 3);
    }
  }

private:
  bool FIndexed;
  int FWidth;
  TRGB FPalette[256];
  std::vector<uint8_t> FRow;
};
