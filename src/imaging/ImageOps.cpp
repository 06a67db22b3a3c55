// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImageOps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "ForeignPicture.h"
#include "JPEGImage.h"
#include "JPEGSegments.h"
#include "LosslessCaption.h"
#include "MemoryBudget.h"
#include "Metadata.h"
#include "Orientation.h"
#include "Picture.h"
#include "SafeWrite.h"
#include "SmoothResize.h"
#include "SysUtils.h"
#include "TextStamp.h"
#include "Translations.h"

namespace {

// The profile that an output, always RGB, can carry: the source's own when it describes
// RGB data (the colour space field of the profile's header, bytes 16 to 19), else none,
// since a greyscale profile on an RGB file would mislead every viewer.
std::vector<unsigned char> ProfileForRGBOutput(const std::vector<unsigned char>& profile) {
  static const unsigned char RGBSpace[4] = {'R', 'G', 'B', ' '};
  if (profile.size() < 20 || !std::equal(RGBSpace, RGBSpace + 4, profile.begin() + 16)) return {};
  return profile;
}

// The sampling of an encoding at quality: the job's, else 4:4:4 where a smooth or
// converted result is written at a quality that would show halved colour (its RGB SSIM
// at quality 90 on saturated photos: 0.895 at 4:2:0, 0.953 at 4:4:4), else 4:2:0.
TChromaSampling SamplingOf(const TImageJob& job, int quality, bool smoothOrConverted) {
  if (job.Sampling) return *job.Sampling;
  return smoothOrConverted && quality >= 90 ? TChromaSampling::S444 : TChromaSampling::S420;
}

// Bytes per decoded pixel of a picture with this header.
uint64_t DecodedPixelBytes(const TJPEGHeader& header) { return TBitmap::BytesPerPixel(header.DecodedFormat()); }

// The memory figures that the operations ask the memory check for, each before it
// allocates, and that RewritePeakMemory adds up for the scheduler of a parallel run.

// The resize: the target raster, libjpeg's decoding buffers with one source row (the
// smooth filter: its rows instead), and the encoding of the target.
uint64_t ResizeNeed(const TJPEGHeader& source, int width, int height, TResizeFilter filter) {
  const uint64_t rows = filter == TResizeFilter::Smooth
                            ? SmoothResizeWorkBytes(source, width, height)
                            : static_cast<uint64_t>(source.StoredWidth) * DecodedPixelBytes(source);
  return TBitmap::ReservedBytes(width, height, TPixelFormat::pf24bit) + source.DecodeWorkBytes + rows +
         TJPEGRowWriter::WorkBytes(width, height, false) + TJPEGRowWriter::OutputGuess(width, height);
}

// The rows of the picture as shown that the caption box reaches, [first, last).
struct TBand {
  int First = 0, Last = 0;
  int Rows() const { return Last - First; }
};
TBand CaptionBand(const TCaptionPlace& place, int height) {
  if (place.Extent.Width <= 0 || place.Extent.Height <= 0) return {};
  return {std::clamp(place.Y, 0, height), std::clamp(place.Y + place.Extent.Height, 0, height)};
}

// Whether the caption streams the picture: it is stored as shown, or only mirrored.
bool CaptionStreams(const TJPEGHeader& header) { return header.Orientation <= 2; }

// The first size of the streamed caption's byte store: a little above the source's size.
uint64_t StreamedOutputGuess(const TJPEGHeader& source, uint64_t sourceBytes) {
  return std::min<uint64_t>(TJPEGRowWriter::OutputGuess(source.StoredWidth, source.StoredHeight),
                            sourceBytes + sourceBytes / 2 + 65536);
}

// The caption: streamed, libjpeg's decoding and encoding buffers, the band of rows the
// box reaches and two more, and the output; turned, the decoded raster twice (stored,
// then turned) with the decoding buffers, and the encoding of it.
uint64_t CaptionNeed(const TJPEGHeader& source, uint64_t sourceBytes, int bandRows) {
  const int width = source.StoredWidth, height = source.StoredHeight;
  const uint64_t encoding = TJPEGRowWriter::WorkBytes(width, height, source.Progressive);
  if (CaptionStreams(source)) {
    const uint64_t rowBytes = static_cast<uint64_t>(width) * DecodedPixelBytes(source);
    return source.DecodeWorkBytes + encoding + rowBytes * static_cast<uint64_t>(bandRows + 2) +
           StreamedOutputGuess(source, sourceBytes);
  }
  return 2 * TBitmap::ReservedBytes(width, height, source.DecodedFormat()) + source.DecodeWorkBytes + encoding +
         TJPEGRowWriter::OutputGuess(width, height);
}

// The target as nearest-neighbour samples of the picture as shown, made while the
// stored rows are decoded in order: target pixel (x, y) takes shown pixel
// (x * shownWidth / width, y * shownHeight / height). The target's lines (its rows, or
// its columns where the orientation exchanges them) each take one stored row, so a
// stored row is decoded when a line takes it and passed otherwise (skipped where the
// reader can skip exactly); the target is the only raster held.
TBitmap DecodeStretched(const TJPEGImage& source, int width, int height) {
  EnsureMemoryAvailable(ResizeNeed(source.Header(), width, height, TResizeFilter::Nearest));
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

  reader.Start();
  std::vector<uint8_t> row(static_cast<size_t>(storedWidth) * TBitmap::BytesPerPixel(reader.PixelFormat()));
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
std::vector<unsigned char> StampStreamed(const TJPEGImage& image, const std::string& text, const TCaptionPlace& place,
                                         const TCaptionStyle& style, int quality, TChromaSampling sampling) {
  TJPEGRowReader reader(image);
  const bool mirrored = image.Orientation() == 2;
  const int pixelBytes = TBitmap::BytesPerPixel(reader.PixelFormat());
  const int width = reader.Width(), height = reader.Height();
  const TBand bandRows = CaptionBand(place, height);
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  const uint64_t sourceBytes = image.EncodedBytes().size();
  EnsureMemoryAvailable(CaptionNeed(image.Header(), sourceBytes, bandRows.Rows()));
  reader.Start();
  TRowColours colours(reader.PixelFormat(), reader.Palette(), width);
  TJPEGRowWriter writer(width, height, quality, image.Progressive, image.ICCProfile,
                        static_cast<size_t>(StreamedOutputGuess(image.Header(), sourceBytes)), sampling);
  std::vector<uint8_t> row(rowBytes);
  auto passRows = [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      reader.ReadRow(row.data());
      if (mirrored) MirrorRow(row.data(), width, pixelBytes);
      writer.WriteRow(colours.RGB(row.data()));
    }
  };
  passRows(0, bandRows.First);

  TBitmap band;
  band.Allocate(width, bandRows.Rows(), reader.PixelFormat());
  band.SetPalette(reader.Palette());
  for (int y = 0; y < bandRows.Rows(); ++y) {
    reader.ReadRow(band.MutableScanLine(y));
    if (mirrored) MirrorRow(band.MutableScanLine(y), width, pixelBytes);
  }
  if (bandRows.Rows() > 0) StampPlaced(band, place, 0, bandRows.First, text, style);
  for (int y = 0; y < bandRows.Rows(); ++y) writer.WriteRow(colours.RGB(band.ScanLine(y)));
  band = TBitmap();
  passRows(bandRows.Last, height);
  reader.Finish();
  return writer.Finish();
}

// The resize's result as encoded bytes; the probe has read the file.
std::shared_ptr<const std::vector<unsigned char>> Resized(const TJPEGImage& source, int32_t width, int32_t height,
                                                          TResizeFilter filter, int quality, TChromaSampling sampling) {
  TJPEGImage result;
  if (filter == TResizeFilter::Smooth) {
    EnsureMemoryAvailable(ResizeNeed(source.Header(), width, height, filter));
    result.AssignRaster(DecodeSmooth(source, width, height));
  } else {
    result.AssignRaster(DecodeStretched(source, width, height));
  }
  result.Quality = quality;
  result.Sampling = sampling;
  result.ICCProfile = ProfileForRGBOutput(source.ICCProfile);
  result.Encode();
  return result.SharedEncodedBytes();
}

// The caption's result as encoded bytes.
std::shared_ptr<const std::vector<unsigned char>> Captioned(TJPEGImage& image, const std::string& text,
                                                           int32_t fontSize, int dotsPerInch, int quality,
                                                           const TCaptionStyle& style, TChromaSampling sampling) {
  image.ICCProfile = ProfileForRGBOutput(image.ICCProfile);
  const TCaptionPlace place = PlaceCaption(text, fontSize, dotsPerInch, style, image.Width(), image.Height());
  if (CaptionStreams(image.Header())) {
    return std::make_shared<const std::vector<unsigned char>>(
        StampStreamed(image, text, place, style, quality, sampling));
  }
  // Pictures turned or flipped upside down show first a row that is stored later: the
  // whole raster is decoded and turned before the caption goes on. Taken over rather
  // than copied: AssignRaster drops the object's own raster anyway.
  EnsureMemoryAvailable(CaptionNeed(image.Header(), image.EncodedBytes().size(), 0));
  TBitmap raster = image.TakeDecodedRaster();
  StampPlaced(raster, place, 0, 0, text, style);
  image.AssignRaster(std::move(raster));
  image.Quality = quality;
  image.Sampling = sampling;
  image.Encode();
  return image.SharedEncodedBytes();
}

// The size the resize makes for a picture shown shownWidth x shownHeight, for the box
// width x height (already turned).
TResizeTarget TargetOf(const TImageJob& job, int shownWidth, int shownHeight, int width, int height) {
  if (shownWidth <= 0 || shownHeight <= 0) return {width, height, false};
  return ResizeTargetOf(shownWidth, shownHeight, width, height, job.Fit, job.NoEnlarge);
}

void CheckTargetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    throw EInvalidGraphic(Format(_("Invalid picture size %d x %d"), width, height));
  }
  TJPEGImage::CheckEncodableSize(width, height);
}

TLosslessFallback FallbackOf(const std::vector<unsigned char>& bytes) {
  switch (BlockRepaintRefusal(bytes)) {
    case TBlockRefusal::None: return TLosslessFallback::None;
    case TBlockRefusal::Precision: return TLosslessFallback::Precision;
    case TBlockRefusal::LosslessCoding: return TLosslessFallback::LosslessCoding;
    case TBlockRefusal::Colours: return TLosslessFallback::Colours;
    case TBlockRefusal::Sampling: return TLosslessFallback::Sampling;
    case TBlockRefusal::Unreadable: return TLosslessFallback::Unreadable;
  }
  return TLosslessFallback::Unreadable;
}

}  // namespace

namespace {

// The picture's own coded data under the metadata rules of the job, for a copy written
// elsewhere: nothing decoded, so no pixel changes.
std::shared_ptr<const std::vector<unsigned char>> ExportedBytes(const std::vector<unsigned char>& source,
                                                                const TImageJob& job, const std::string& path) {
  std::vector<unsigned char> bytes = WithoutMetadataSegments(source, path);
  if (job.KeepMetadata) bytes = WithSourceMetadata(source, bytes, job.KeepGps, path, true);
  return std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
}

// --- Conversion --------------------------------------------------------------------

// The target as nearest-neighbour samples of raster, as DecodeStretched takes them.
TBitmap SampleNearest(const TBitmap& raster, int width, int height) {
  TBitmap target;
  target.Allocate(width, height, TPixelFormat::pf24bit);
  std::vector<size_t> column(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    column[static_cast<size_t>(x)] = static_cast<size_t>(static_cast<int64_t>(x) * raster.Width() / width) * 3;
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = raster.ScanLine(static_cast<int>(static_cast<int64_t>(y) * raster.Height() / height));
    uint8_t* out = target.MutableScanLine(y);
    for (int x = 0; x < width; ++x, out += 3) std::memcpy(out, in + column[static_cast<size_t>(x)], 3);
  }
  return target;
}

// The size a conversion's resize makes of a picture shown width x height; Kept when none.
TResizeTarget ConvertTargetOf(const TImageJob& job, int shownWidth, int shownHeight) {
  if (!job.Resize) return {shownWidth, shownHeight, true};
  int width = job.Width, height = job.Height;
  if (shownHeight > shownWidth) std::swap(width, height);
  return TargetOf(job, shownWidth, shownHeight, width, height);
}

// What a conversion holds at its peak besides the file's bytes: the decoder's buffers
// and the raster, then the raster with the resized one and the smooth filter's rows,
// then the encoder's buffers and output (twice with the metadata written into a copy).
uint64_t ConvertNeed(const TForeignHeader& header, const TImageJob& job) {
  const uint64_t raster = TBitmap::ReservedBytes(header.Width, header.Height, TPixelFormat::pf24bit);
  const TResizeTarget target = ConvertTargetOf(job, header.Width, header.Height);
  uint64_t resize = 0;
  if (!target.Kept) {
    TJPEGHeader shown;
    shown.StoredWidth = header.Width;
    shown.StoredHeight = header.Height;
    resize = TBitmap::ReservedBytes(target.Width, target.Height, TPixelFormat::pf24bit) +
             (job.Filter == TResizeFilter::Smooth ? SmoothResizeWorkBytes(shown, target.Width, target.Height) : 0);
  }
  const uint64_t output = TJPEGRowWriter::OutputGuess(target.Width, target.Height);
  const uint64_t encode = TJPEGRowWriter::WorkBytes(target.Width, target.Height, false) +
                          output * (job.KeepMetadata ? 3 : 1);
  return raster + std::max(header.DecodeWorkBytes, resize + encode);
}

TRewrittenPicture RewriteConverted(const std::string& path, const TImageJob& job, const TFileIdentity* expected) {
  if (job.Resize) CheckTargetSize(job.Width, job.Height);
  TRewrittenPicture result;
  const auto bytes = std::make_shared<const std::vector<unsigned char>>(ReadFileBytes(path, &result.Source));
  if (expected && expected->Valid && result.Source != *expected) RaiseFileChanged(path);
  const TForeignHeader header = ReadForeignHeader(*bytes, path);
  const TResizeTarget target = ConvertTargetOf(job, header.Width, header.Height);
  // Refused before any pixel is decoded: a picture that cannot be written, or whose
  // buffers do not fit.
  TJPEGImage::CheckEncodableSize(target.Width, target.Height);
  EnsureMemoryAvailable(ConvertNeed(header, job));
  // The smooth filter shrinking far takes a picture decoded smaller where the format's
  // library scales while decoding (WebP), as long as it keeps twice the target's size.
  const bool smoothShrink = !target.Kept && job.Filter == TResizeFilter::Smooth;
  TForeignPicture picture = ReadForeignPicture(*bytes, path, smoothShrink ? 2 * target.Width : 0,
                                               smoothShrink ? 2 * target.Height : 0);
  result.Images = picture.Header.Images;
  result.ShownWidth = picture.Raster.Width();
  result.ShownHeight = picture.Raster.Height();
  TBitmap raster = std::move(picture.Raster);
  if (!target.Kept) {
    raster = job.Filter == TResizeFilter::Smooth ? ResizeSmooth(raster, target.Width, target.Height)
                                                  : SampleNearest(raster, target.Width, target.Height);
  }
  if (job.Caption) {
    const TCaptionPlace place = PlaceCaption(job.Text, job.FontSize, job.DotsPerInch, job.Style, raster.Width(),
                                             raster.Height());
    StampPlaced(raster, place, 0, 0, job.Text, job.Style);
  }
  TJPEGImage output;
  output.AssignRaster(std::move(raster));
  output.Quality = !target.Kept ? job.ResizeQuality : job.Caption ? job.CaptionQuality : job.ConvertQuality;
  output.Sampling = SamplingOf(job, output.Quality, true);
  output.ICCProfile = ProfileForRGBOutput(picture.ICCProfile);
  output.Encode();
  result.Bytes = output.SharedEncodedBytes();
  if (job.KeepMetadata) {
    result.Bytes = std::make_shared<const std::vector<unsigned char>>(
        WithSourceMetadata(MetadataSourceOf(*bytes, path), *result.Bytes, job.KeepGps, path));
  }
  return result;
}

}  // namespace

TRewrittenPicture RewritePicture(TPictureHolder* probe, const std::string& path, const TImageJob& job,
                                 const TFileIdentity* expected) {
  if (job.Convert) return RewriteConverted(path, job, expected);
  // Refused before the file is read, so nothing is written and no raster is made.
  if (job.Resize) CheckTargetSize(job.Width, job.Height);
  TRewrittenPicture result;
  TJPEGImage picture;
  bool smoothResult = false;  // the picture went through the smooth filter
  // The file's own bytes, for the metadata a job keeps.
  std::shared_ptr<const std::vector<unsigned char>> sourceBytes;
  if (job.Resize) {
    TPictureHolder ownProbe(0, 0);
    TPictureHolder& image1 = probe ? *probe : ownProbe;
    // The one read of the file: the probe keeps its bytes, and the picture decoded is
    // the one whose shown size turned the target.
    image1.LoadFromFile(path);
    int width = job.Width, height = job.Height;
    if (image1.Height() > image1.Width()) std::swap(width, height);
    result.ShownWidth = image1.Width();
    result.ShownHeight = image1.Height();
    TJPEGImage source;
    if (const TJPEGImage* probed = image1.Picture()) source.Assign(*probed);
    result.Source = source.SourceIdentity();
    if (expected && expected->Valid && result.Source != *expected) RaiseFileChanged(path);
    sourceBytes = source.SharedEncodedBytes();
    const TResizeTarget target = TargetOf(job, source.Width(), source.Height(), width, height);
    if (target.Kept) {
      // Not resized: the file's own bytes, written only where the result goes elsewhere.
      result.Unchanged = !job.Caption && !job.Elsewhere;
      if (job.Caption) picture.LoadBytes(sourceBytes, result.Source);
      else result.Bytes = job.Elsewhere ? ExportedBytes(*sourceBytes, job, path) : sourceBytes;
      if (!job.Caption) return result;
    } else {
      smoothResult = job.Filter == TResizeFilter::Smooth;
      result.Bytes = Resized(source, target.Width, target.Height, job.Filter, job.ResizeQuality,
                             SamplingOf(job, job.ResizeQuality, smoothResult));
      // The caption reads these bytes as it would read them back from the file.
      if (job.Caption) picture.LoadBytes(std::move(result.Bytes), result.Source);
    }
  } else if (!job.Caption) {
    if (job.Elsewhere) {
      const std::vector<unsigned char> bytes = ReadFileBytes(path, &result.Source);
      if (expected && expected->Valid && result.Source != *expected) RaiseFileChanged(path);
      result.Bytes = ExportedBytes(bytes, job, path);
    } else {
      result.Unchanged = true;
    }
    return result;
  } else {
    picture.LoadFile(path);
    result.Source = picture.SourceIdentity();
    if (expected && expected->Valid && result.Source != *expected) RaiseFileChanged(path);
    sourceBytes = picture.SharedEncodedBytes();
  }
  bool inBlocks = false;
  if (job.Caption) {
    if (job.Lossless) result.Fallback = job.Resize ? TLosslessFallback::Resized : FallbackOf(picture.EncodedBytes());
    inBlocks = job.Lossless && result.Fallback == TLosslessFallback::None;
    if (inBlocks) {
      result.Bytes = std::make_shared<const std::vector<unsigned char>>(
          CaptionInBlocks(picture, job.Text, job.FontSize, job.DotsPerInch, job.Style, job.LosslessAlign));
    } else {
      result.Bytes = Captioned(picture, job.Text, job.FontSize, job.DotsPerInch, job.CaptionQuality, job.Style,
                               SamplingOf(job, job.CaptionQuality, smoothResult));
    }
  }
  if (job.KeepMetadata && sourceBytes && result.Bytes && !result.Unchanged) {
    // A picture painted in its blocks stays stored as it was: its orientation stays.
    result.Bytes = std::make_shared<const std::vector<unsigned char>>(
        WithSourceMetadata(*sourceBytes, *result.Bytes, job.KeepGps, path, inBlocks));
  }
  return result;
}

TLosslessFallback LosslessFallbackOf(const std::string& path, const TImageJob& job) {
  if (!job.Caption || !job.Lossless) return TLosslessFallback::None;
  if (job.Resize) return TLosslessFallback::Resized;
  return FallbackOf(ReadFileBytes(path));
}

void WriteRewrittenPicture(const TFolder& folder, const std::string& name, const TRewrittenPicture& picture) {
  if (picture.Unchanged) return;
  // Zero bytes are never written: a file is never emptied by an operation.
  RefuseEmptyPicture(picture.Bytes.get(), folder.PathOf(name));
  TSafeWriteOptions options;
  options.Expected = &picture.Source;
  SafeWrite(folder, name, picture.Bytes->data(), picture.Bytes->size(), options);
}

void WriteRewrittenPicture(const std::string& path, const TRewrittenPicture& picture) {
  if (picture.Unchanged) return;
  RefuseEmptyPicture(picture.Bytes.get(), path);
  ReplaceFileContents(path, picture.Bytes->data(), picture.Bytes->size(), &picture.Source);
}

// What the step maps besides the figures its operations check: the libraries' own pools
// and the heap's growth around the large buffers.
constexpr uint64_t LibraryAllowance = uint64_t{16} << 20;

uint64_t RewritePeakMemory(const std::string& path, const TImageJob& job) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  const uint64_t fileBytes = static_cast<uint64_t>(st.st_size);
  if (job.Convert) {
    try {
      return fileBytes + ConvertNeed(ReadForeignHeader(ReadFileBytes(path), path), job) + LibraryAllowance;
    } catch (const Exception&) {
      return 2 * fileBytes;
    }
  }
  TJPEGHeader source;
  try {
    source = ReadJPEGHeader(path);
  } catch (const Exception&) {
    return 2 * fileBytes;
  }
  uint64_t operations = 0;
  TJPEGHeader captioned = source;
  uint64_t captionedBytes = fileBytes;
  if (job.Resize && job.Width > 0 && job.Height > 0) {
    int shownWidth = 0, shownHeight = 0;
    ShownSize(source.Orientation, source.StoredWidth, source.StoredHeight, shownWidth, shownHeight);
    int width = job.Width, height = job.Height;
    if (shownHeight > shownWidth) std::swap(width, height);
    const TResizeTarget target = TargetOf(job, shownWidth, shownHeight, width, height);
    if (!target.Kept) {
      operations = ResizeNeed(source, target.Width, target.Height, job.Filter);
      // The caption then reads the resize's result, held in memory beside it.
      captioned = WrittenJPEGHeader(target.Width, target.Height, false);
      captionedBytes = TJPEGRowWriter::OutputGuess(target.Width, target.Height);
    }
  }
  if (job.Caption && job.Lossless && !job.Resize) {
    // Painting in the blocks, or, where the file refuses it, the usual caption.
    operations = std::max(RepaintWorkBytes(source) + fileBytes, CaptionNeed(source, fileBytes, 0));
  } else if (job.Caption) {
    int shownWidth = 0, shownHeight = 0;
    ShownSize(captioned.Orientation, captioned.StoredWidth, captioned.StoredHeight, shownWidth, shownHeight);
    TCaptionPlace place;
    try {
      place = PlaceCaption(job.Text, job.FontSize, job.DotsPerInch, job.Style, shownWidth, shownHeight);
    } catch (const Exception&) {
      // Too small for the caption: the job fails before it holds anything.
    }
    const int bandRows = CaptionBand(place, captioned.StoredHeight).Rows();
    const uint64_t beside = operations > 0 ? captionedBytes : 0;
    operations = std::max(operations, beside + CaptionNeed(captioned, captionedBytes, bandRows));
  }
  // The metadata is written into a copy of the result, held beside it.
  if (job.KeepMetadata) operations += 2 * TJPEGRowWriter::OutputGuess(captioned.StoredWidth, captioned.StoredHeight);
  return fileBytes + operations + LibraryAllowance;
}

TShownSize ResizeImage(TPictureHolder& image1, const std::string& path, int32_t width, int32_t height) {
  TImageJob job;
  job.Resize = true;
  job.Width = width;
  job.Height = height;
  const TRewrittenPicture result = RewritePicture(&image1, path, job);
  // The one replace of the file, only while it is still the one the probe read.
  WriteRewrittenPicture(path, result);
  return TShownSize{result.ShownWidth, result.ShownHeight};
}

void AddCaption(const std::string& path, const std::string& text, int32_t fontSize, int dotsPerInch) {
  TImageJob job;
  job.Caption = true;
  job.Text = text;
  job.FontSize = fontSize;
  job.DotsPerInch = dotsPerInch;
  // The one replace of the file, only while it is still the one read.
  WriteRewrittenPicture(path, RewritePicture(nullptr, path, job));
}
