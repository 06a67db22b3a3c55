// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MemoryBudget.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

// Large rasters are asked to live on transparent huge pages: touching a fresh 4 KiB
// page costs a fault each, which on virtual machines is a good part of a decode's time.
constexpr size_t HugePage = size_t{2} << 20;

// From 4 MiB up, since rounding to 2 MiB pages then adds less than half to the size.
bool OnHugePages(size_t bytes) { return bytes >= 2 * HugePage; }

// 2000 x 1000 pixels at 3 bytes are 6,000,000 bytes, which become three pages, 6,291,456 bytes;
// 1000 x 1000 stay at 3,000,000. aligned_alloc needs a size that is a multiple of its alignment.
size_t Reserved(size_t bytes) { return OnHugePages(bytes) ? (bytes + HugePage - 1) / HugePage * HugePage : bytes; }

std::shared_ptr<uint8_t[]> NewPixels(size_t bytes) {
  if (bytes == 0) return nullptr;
  const bool huge = OnHugePages(bytes);
  const size_t reserved = Reserved(bytes);
  EnsureMemoryAvailable(reserved);
  // Left uninitialised on purpose: the decoder and SetSize write every byte.
  void* memory = huge ? std::aligned_alloc(HugePage, reserved) : std::malloc(bytes);
  if (!memory) throw EOutOfMemory(_(SOutOfMemory));
  if (huge) (void)madvise(memory, reserved, MADV_HUGEPAGE);  // advice only: failure is harmless
  try {
    // The deleter calls free because the memory comes from malloc or aligned_alloc, not from
    // new[].
    return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(memory), [](uint8_t* p) { std::free(p); });
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(_(SOutOfMemory));  // the shared_ptr has already freed the pixels
  }
}

}  // namespace

uint64_t TBitmap::ReservedBytes(int width, int height, TPixelFormat format) {
  if (width <= 0 || height <= 0) return 0;
  return Reserved(static_cast<size_t>(width) * static_cast<size_t>(height) * BytesPerPixel(format));
}

void TBitmap::Allocate(int width, int height, TPixelFormat format) {
  if (width < 0 || height < 0) {
    throw EInvalidGraphic(Format(_("Invalid picture size %d x %d"), width, height));
  }
  if (width == 0 || height == 0) width = height = 0;
  // The old pixels go first, so a replaced raster never holds twice its size.
  FPixels.reset();
  // Zeroed before the allocation, so a failure there leaves an empty raster, not a size without
  // pixels.
  FWidth = FHeight = 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * BytesPerPixel(format);
  FPixels = NewPixels(bytes);
  FWidth = width;
  FHeight = height;
  FFormat = format;
  // An indexed raster therefore needs its SetPalette after Allocate; until then Pixel gives black.
  FPalette.clear();
}

void TBitmap::SetSize(int width, int height) {
  Allocate(width, height, TPixelFormat::pf24bit);
  // One byte value fills all three channels, so 0xFF gives white; an empty raster has no pixels to
  // fill.
  if (FPixels) std::memset(FPixels.get(), 0xFF, RowBytes() * static_cast<size_t>(FHeight));
}

// Copies the pixels only while another raster shares them. FPixels changes last, so a failed
// allocation leaves the sharing as it was. After a copy, a pointer taken earlier from ScanLine
// still names the shared pixels and has to be fetched again.
uint8_t* TBitmap::MutablePixels() {
  if (FPixels && FPixels.use_count() > 1) {
    const size_t bytes = RowBytes() * static_cast<size_t>(FHeight);
    std::shared_ptr<uint8_t[]> own = NewPixels(bytes);
    std::memcpy(own.get(), FPixels.get(), bytes);
    FPixels = std::move(own);
  }
  return FPixels.get();
}

TRGB TBitmap::Pixel(int x, int y) const {
  // x and y must lie inside the raster: neither is checked here or in ScanLine.
  const uint8_t* p = ScanLine(y);
  if (FFormat == TPixelFormat::pf8bit) {
    const uint8_t index = p[x];
    return index < FPalette.size() ? FPalette[index] : RGBBlack;
  }
  p += static_cast<size_t>(x) * 3;
  return TRGB{p[0], p[1], p[2]};
}

// The first of equally near entries wins, and an empty palette gives 0. For grey 200 against black
// and white the distances are 120,000 and 9,075, so white is taken.
uint8_t TBitmap::NearestIndex(TRGB colour) const {
  size_t best = 0;
  int bestDistance = -1;
  for (size_t i = 0; i < FPalette.size() && i < 256; ++i) {
    const int dr = FPalette[i].R - colour.R, dg = FPalette[i].G - colour.G, db = FPalette[i].B - colour.B;
    const int distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

// A rectangle wholly outside can come back inverted, which the callers test for: Left 120, Right
// 130 in a raster 100 wide gives Left 120, Right 100.
TPixelRect TBitmap::Clipped(const TPixelRect& rect) const {
  return TPixelRect{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, FWidth),
                    std::min(rect.Bottom, FHeight)};
}

void TBitmap::Put(uint8_t* p, const uint8_t* colour) const {
  if (FFormat == TPixelFormat::pf8bit) {
    *p = colour[0];
  } else {
    p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
  }
}

void TBitmap::FillRect(const TPixelRect& rect, TRGB colour) {
  const TPixelRect area = Clipped(rect);
  // Returns before MutableScanLine, so an empty area does not split shared pixels.
  if (area.Left >= area.Right || area.Top >= area.Bottom) return;
  const uint8_t bytes[3] = {FFormat == TPixelFormat::pf8bit ? NearestIndex(colour) : colour.R, colour.G, colour.B};
  const int pixelBytes = BytesPerPixel();
  for (int y = area.Top; y < area.Bottom; ++y) {
    uint8_t* p = MutableScanLine(y) + static_cast<size_t>(area.Left) * pixelBytes;
    for (int x = area.Left; x < area.Right; ++x, p += pixelBytes) Put(p, bytes);
  }
}

void TBitmap::PaintMask(int64_t x, int64_t y, const TBitMask& mask, TRGB colour, const TPixelRect& clip) {
  const TPixelRect area = Clipped(clip);
  // The mask's rows and columns that fall inside the area.
  const int64_t firstRow = std::max<int64_t>(0, area.Top - y), endRow = std::min<int64_t>(mask.Height, area.Bottom - y);
  // A mask 10 wide at x = 95 in an area from 0 to 100 gives columns 0 to 4; at x = -3 it gives 3
  // to 9.
  const int64_t firstColumn = std::max<int64_t>(0, area.Left - x),
                endColumn = std::min<int64_t>(mask.Width, area.Right - x);
  if (firstRow >= endRow || firstColumn >= endColumn) return;
  const uint8_t bytes[3] = {FFormat == TPixelFormat::pf8bit ? NearestIndex(colour) : colour.R, colour.G, colour.B};
  const int pixelBytes = BytesPerPixel();
  for (int64_t row = firstRow; row < endRow; ++row) {
    // The cast fits, because the clipped rows keep y + row between the area's Top and Bottom.
    uint8_t* line = MutableScanLine(static_cast<int>(y + row));
    for (int64_t column = firstColumn; column < endColumn; ++column) {
      if (mask.Set(static_cast<int>(column), static_cast<int>(row))) {
        Put(line + static_cast<size_t>(x + column) * pixelBytes, bytes);
      }
    }
  }
}
