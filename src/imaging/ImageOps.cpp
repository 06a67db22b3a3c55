// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImageOps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "JPEGImage.h"
#include "MemoryBudget.h"
#include "Orientation.h"
#include "Picture.h"
#include "SysUtils.h"
#include "TextStamp.h"
#include "Translations.h"

namespace {
// Set once at start by the window's thread; atomic so a headless program that works on
// files in parallel may read it from any thread.
std::atomic<int> GScreenPixelsPerInch{96};

constexpr int CaptionX = 5;
constexpr int CaptionY = 5;
constexpr const char* CaptionFace = "Terminal";
constexpr int ResizeQuality = 60;

// The profile that an output, always RGB, can carry: the source's own when it describes
// RGB data (the colour space field of the profile's header, bytes 16 to 19), else none,
// since a greyscale profile on an RGB file would mislead every viewer.
std::vector<unsigned char> ProfileForRGBOutput(const std::vector<unsigned char>& profile) {
  static const unsigned char RGBSpace[4] = {'R', 'G', 'B', ' '};
  if (profile.size() < 20 || !std::equal(RGBSpace, RGBSpace + 4, profile.begin() + 16)) return {};
  return profile;
}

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

// The target as nearest-neighbour samples of the picture as shown, made while the
// stored rows are decoded in order: target pixel (x, y) takes shown pixel
// (x * shownWidth / width, y * shownHeight / height). The target's lines (its rows, or
// its columns where the orientation exchanges them) each take one stored row, so a
// stored row is decoded when a line takes it and skipped otherwise; the target is the
// only raster held.
TBitmap DecodeStretched(const TJPEGImage& source, int width, int height) {
  TBitmap target;
  target.Allocate(width, height, TPixelFormat::pf24bit);
  TJPEGRowReader reader(source);
  const int orientation = source.Orientation();
  const int storedWidth = reader.Width(), storedHeight = reader.Height();
  int shownWidth = 0, shownHeight = 0;
  ShownSize(orientation, storedWidth, storedHeight, shownWidth, shownHeight);
  const bool swapped = OrientationSwapsAxes(orientation);

  auto shownX = [&](int x) { return static_cast<int>(static_cast<int64_t>(x) * shownWidth / width); };
  auto shownY = [&](int y) { return static_cast<int>(static_cast<int64_t>(y) * shownHeight / height); };
  const int lines = swapped ? width : height;
  const int along = swapped ? height : width;
  std::vector<int> lineRow(static_cast<size_t>(lines));
  std::vector<uint32_t> alongColumn(static_cast<size_t>(along));
  for (int i = 0; i < lines; ++i) {
    const TPixelPosition p = swapped ? StoredPosition(orientation, shownX(i), 0, storedWidth, storedHeight)
                                     : StoredPosition(orientation, 0, shownY(i), storedWidth, storedHeight);
    lineRow[static_cast<size_t>(i)] = p.Y;
  }
  for (int j = 0; j < along; ++j) {
    const TPixelPosition p = swapped ? StoredPosition(orientation, 0, shownY(j), storedWidth, storedHeight)
                                     : StoredPosition(orientation, shownX(j), 0, storedWidth, storedHeight);
    alongColumn[static_cast<size_t>(j)] = static_cast<uint32_t>(p.X);
  }
  std::vector<int> order(static_cast<size_t>(lines));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lineRow[a] < lineRow[b]; });

  const size_t rowBytes = static_cast<size_t>(storedWidth) * (reader.PixelFormat() == TPixelFormat::pf8bit ? 1 : 3);
  EnsureMemoryAvailable(reader.WorkBytes() + rowBytes);
  reader.Start();
  std::vector<uint8_t> row(rowBytes);
  const TRowColours colours(reader.PixelFormat(), reader.Palette(), storedWidth);
  uint8_t* pixels = target.MutablePixels();
  const size_t targetRowBytes = target.RowBytes();
  for (size_t i = 0; i < order.size();) {
    const int storedRow = lineRow[static_cast<size_t>(order[i])];
    reader.PassRows(storedRow - reader.NextRow());
    reader.ReadRow(row.data());
    const uint8_t* firstLine = nullptr;
    for (; i < order.size() && lineRow[static_cast<size_t>(order[i])] == storedRow; ++i) {
      const size_t line = static_cast<size_t>(order[i]);
      if (swapped) {
        uint8_t* out = pixels + line * 3;
        for (int j = 0; j < along; ++j, out += targetRowBytes) {
          colours.Put(out, row.data(), alongColumn[static_cast<size_t>(j)]);
        }
        continue;
      }
      uint8_t* out = pixels + line * targetRowBytes;
      if (firstLine) {
        // Enlarging repeats rows: the row just made is the row wanted.
        std::memcpy(out, firstLine, targetRowBytes);
        continue;
      }
      for (int j = 0; j < along; ++j) {
        colours.Put(out + static_cast<size_t>(j) * 3, row.data(), alongColumn[static_cast<size_t>(j)]);
      }
      firstLine = out;
    }
  }
  reader.Finish();
  return target;
}

// Turns a row end for end, as a mirrored picture (orientation 2) is shown.
void MirrorRow(uint8_t* row, int width, int pixelBytes) {
  for (int left = 0, right = width - 1; left < right; ++left, --right) {
    std::swap_ranges(row + static_cast<size_t>(left) * pixelBytes, row + static_cast<size_t>(left + 1) * pixelBytes,
                     row + static_cast<size_t>(right) * pixelBytes);
  }
}

// Decodes, stamps and encodes row by row: only the band of rows that the caption box
// reaches is held, so memory stays a few rows deep (plus libjpeg's whole-picture
// coefficient buffers for a file, or an output, of several scans). A picture shown
// mirrored has each row turned end for end on the way.
std::vector<unsigned char> StampStreamed(const TJPEGImage& image, const std::string& text, int32_t fontSize) {
  TJPEGRowReader reader(image);
  const bool mirrored = image.Orientation() == 2;
  const int pixelBytes = reader.PixelFormat() == TPixelFormat::pf8bit ? 1 : 3;
  const int width = reader.Width(), height = reader.Height();
  const TTextExtent box = MeasureText(text, CaptionFace, fontSize, ScreenPixelsPerInch());
  const int bandRows = box.Width > 0 && box.Height > 0 ? std::clamp(CaptionY + box.Height, 0, height) : 0;
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  // A first guess at the output: a little above the source's size; the store doubles.
  const uint64_t sourceBytes = image.EncodedBytes().size();
  const uint64_t rasterGuess = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) / 2 + 16384;
  const uint64_t firstGuess = std::min<uint64_t>(rasterGuess, sourceBytes + sourceBytes / 2 + 65536);
  EnsureMemoryAvailable(reader.WorkBytes() + TJPEGRowWriter::WorkBytes(width, height, image.Progressive) +
                        rowBytes * static_cast<uint64_t>(bandRows + 2) + firstGuess);
  reader.Start();
  TRowColours colours(reader.PixelFormat(), reader.Palette(), width);

  TBitmap band;
  band.Allocate(width, bandRows, reader.PixelFormat());
  band.SetPalette(reader.Palette());
  for (int y = 0; y < bandRows; ++y) {
    reader.ReadRow(band.MutableScanLine(y));
    if (mirrored) MirrorRow(band.MutableScanLine(y), width, pixelBytes);
  }
  if (bandRows > 0) {
    StampText(band, CaptionX, CaptionY, text, CaptionFace, fontSize, ScreenPixelsPerInch(), RGBWhite, RGBBlack);
  }

  TJPEGRowWriter writer(width, height, image.Quality, image.Progressive, image.ICCProfile,
                        static_cast<size_t>(firstGuess));
  for (int y = 0; y < bandRows; ++y) writer.WriteRow(colours.RGB(band.ScanLine(y)));
  band = TBitmap();
  std::vector<uint8_t> row(rowBytes);
  for (int y = bandRows; y < height; ++y) {
    reader.ReadRow(row.data());
    if (mirrored) MirrorRow(row.data(), width, pixelBytes);
    writer.WriteRow(colours.RGB(row.data()));
  }
  reader.Finish();
  return writer.Finish();
}

}  // namespace

void SetScreenPixelsPerInch(int dotsPerInch) { GScreenPixelsPerInch = dotsPerInch > 0 ? dotsPerInch : 96; }
int ScreenPixelsPerInch() { return GScreenPixelsPerInch; }

void ResizeImage(TPictureHolder& image1, const std::string& path, int32_t width, int32_t height) {
  // Refused before the file is read, so nothing is written and no raster is made.
  if (width <= 0 || height <= 0) {
    throw EInvalidGraphic(Format(_("Invalid picture size %d x %d"), width, height));
  }
  TJPEGImage::CheckEncodableSize(width, height);

  // The one read of the file: the probe keeps its bytes, and the picture decoded is the
  // one whose shown size turned the target.
  image1.LoadFromFile(path);
  if (image1.Height() > image1.Width()) std::swap(width, height);

  TJPEGImage source;
  if (const TJPEGImage* probed = image1.Picture()) source.Assign(*probed);
  TJPEGImage result;
  result.AssignRaster(DecodeStretched(source, width, height));
  result.Quality = ResizeQuality;
  result.ICCProfile = ProfileForRGBOutput(source.ICCProfile);
  result.Encode();
  // The one replace of the file, only while it is still the one the probe read.
  result.SaveFile(path, &source.SourceIdentity());
}

void AddCaption(const std::string& path, const std::string& text, int32_t fontSize) {
  TJPEGImage image;
  // The one read of the file.
  image.LoadFile(path);
  const TFileIdentity read = image.SourceIdentity();
  image.ICCProfile = ProfileForRGBOutput(image.ICCProfile);
  if (image.Orientation() <= 2) {
    const int width = image.Width(), height = image.Height();
    image.AssignEncoded(StampStreamed(image, text, fontSize), width, height);
  } else {
    // Pictures turned or flipped upside down show first a row that is stored later:
    // the whole raster is decoded and turned before the caption goes on. Taken over rather
    // than copied: AssignRaster drops the object's own raster anyway.
    TBitmap raster = image.TakeDecodedRaster();
    StampText(raster, CaptionX, CaptionY, text, CaptionFace, fontSize, ScreenPixelsPerInch(), RGBWhite, RGBBlack);
    image.AssignRaster(std::move(raster));
  }
  // The one replace of the file, only while it is still the one read.
  image.SaveFile(path, &read);
}
