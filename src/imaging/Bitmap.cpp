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

std::shared_ptr<uint8_t[]> NewPixels(size_t bytes) {
  if (bytes == 0) return nullptr;
  const bool huge = bytes >= 2 * HugePage;
  const size_t reserved = huge ? (bytes + HugePage - 1) / HugePage * HugePage : bytes;
  EnsureMemoryAvailable(reserved);
  // Left uninitialised on purpose: the decoder and SetSize write every byte.
  void* memory = huge ? std::aligned_alloc(HugePage, reserved) : std::malloc(bytes);
  if (!memory) throw EOutOfMemory(_(SOutOfMemory));
  if (huge) (void)madvise(memory, reserved, MADV_HUGEPAGE);  // advice only: failure is harmless
  try {
    return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(memory), [](uint8_t* p) { std::free(p); });
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(_(SOutOfMemory));  // the shared_ptr has already freed the pixels
  }
}

}  // namespace

void TBitmap::Allocate(int width, int height, TPixelFormat format) {
  if (width < 0 || height < 0) {
    throw EInvalidGraphic(Format(_("Invalid picture size %d x %d"), width, height));
  }
  if (width == 0 || height == 0) width = height = 0;
  // The old pixels go first, so a replaced raster never holds twice its size.
  FPixels.reset();
  FWidth = FHeight = 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * (format == TPixelFormat::pf24bit ? 3 : 1);
  FPixels = NewPixels(bytes);
  FWidth = width;
  FHeight = height;
  FFormat = format;
  FPalette.clear();
}

void TBitmap::SetSize(int width, int height) {
  Allocate(width, height, TPixelFormat::pf24bit);
  if (FPixels) std::memset(FPixels.get(), 0xFF, RowBytes() * static_cast<size_t>(FHeight));
}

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
  const uint8_t* p = ScanLine(y);
  if (FFormat == TPixelFormat::pf8bit) {
    const uint8_t index = p[x];
    return index < FPalette.size() ? FPalette[index] : RGBBlack;
  }
  p += static_cast<size_t>(x) * 3;
  return TRGB{p[0], p[1], p[2]};
}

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

void TBitmap::DrawStretched(const TBitmap& source, const TRect& rect) {
  if (FFormat != TPixelFormat::pf24bit) throw EInvalidGraphic(_("Cannot draw on an indexed raster"));
  const int64_t rectWidth = static_cast<int64_t>(rect.Right) - rect.Left;
  const int64_t rectHeight = static_cast<int64_t>(rect.Bottom) - rect.Top;
  if (source.Empty() || Empty() || rectWidth <= 0 || rectHeight <= 0) return;
  const int left = std::max(rect.Left, 0), right = std::min(rect.Right, FWidth);
  const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, FHeight);
  if (left >= right || top >= bottom) return;

  // Target column x samples source column (x - rect.Left) * sourceWidth / rectWidth:
  // the grid's phase puts each sample at the left edge of its cell.
  const int columns = right - left;
  std::vector<uint32_t> sourceColumn(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    sourceColumn[static_cast<size_t>(i)] =
        static_cast<uint32_t>((static_cast<int64_t>(left + i) - rect.Left) * source.Width() / rectWidth);
  }
  const bool indexed = source.PixelFormat() == TPixelFormat::pf8bit;
  TRGB palette[256];
  if (indexed) {
    for (size_t i = 0; i < 256; ++i) palette[i] = i < source.Palette().size() ? source.Palette()[i] : RGBBlack;
  }

  uint8_t* pixels = MutablePixels();
  const size_t rowBytes = RowBytes();
  int64_t previousSourceRow = -1;
  const uint8_t* previousRow = nullptr;
  for (int y = top; y < bottom; ++y) {
    uint8_t* out = pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(left) * 3;
    const int64_t sourceRow = (static_cast<int64_t>(y) - rect.Top) * source.Height() / rectHeight;
    if (sourceRow == previousSourceRow) {
      // Enlarging repeats rows: the row just made is the row wanted.
      std::memcpy(out, previousRow, static_cast<size_t>(columns) * 3);
      continue;
    }
    const uint8_t* in = source.ScanLine(static_cast<int>(sourceRow));
    if (indexed) {
      for (int i = 0; i < columns; ++i, out += 3) {
        const TRGB c = palette[in[sourceColumn[static_cast<size_t>(i)]]];
        out[0] = c.R;
        out[1] = c.G;
        out[2] = c.B;
      }
    } else {
      for (int i = 0; i < columns; ++i, out += 3) {
        const uint8_t* p = in + static_cast<size_t>(sourceColumn[static_cast<size_t>(i)]) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
    previousSourceRow = sourceRow;
    previousRow = pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(left) * 3;
  }
}
