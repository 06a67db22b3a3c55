// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForeignPicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "JPEGImage.h"
#include "MemoryBudget.h"
#include "Translations.h"
#include "formats/Readers.h"

namespace {

// Recognises a picture by its first bytes, whatever its name, and hands it to the reader of its
// format. ReadForeignPicture reads the header first, checks that memory suffices for the size it
// states, decodes, and then holds the pixels to that size. JPEG data goes through TJPEGImage here,
// while the other formats have their own readers. PutRows is the shared last step for decoded
// rows: it brings samples of various depths, with or without alpha, to the raster's 8-bit colours
// over white.
bool Starts(const unsigned char* bytes, size_t size, const char* magic, size_t length, size_t at = 0) {
  return size >= at + length && std::memcmp(bytes + at, magic, length) == 0;
}

// An ISO base media file names its kind by brands in its first box: the major brand,
// then the compatible ones. Pictures of a still image or a sequence only.
TPictureFormat BrandFormat(const unsigned char* bytes, size_t size) {
  // The type follows the box's 32-bit size. The 16 bytes cover size, type, major brand and minor
  // version, so the major brand at 8 can be read without a further check.
  if (!Starts(bytes, size, "ftyp", 4, 4) || size < 16) return TPictureFormat::Unknown;
  // Big-endian, and capped at the bytes at hand, since a caller may pass only the start of a file.
  // A box size of 24 leaves two compatible brands, at 16 and 20.
  const size_t boxSize = std::min<size_t>(size, (size_t{bytes[0]} << 24) | (size_t{bytes[1]} << 16) |
                                                    (size_t{bytes[2]} << 8) | bytes[3]);
  static const char* const Heif[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"};
  static const char* const Avif[] = {"avif", "avis"};
  static const char* const Neutral[] = {"mif1", "msf1"};
  auto in = [](const unsigned char* brand, const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* b) { return std::memcmp(brand, b, 4) == 0; });
  };
  // A major brand that names a codec settles it; the compatible ones count only when it does not.
  if (in(bytes + 8, Avif)) return TPictureFormat::AVIF;
  if (in(bytes + 8, Heif)) return TPictureFormat::HEIF;
  bool neutral = in(bytes + 8, Neutral);
  TPictureFormat compatible = TPictureFormat::Unknown;
  for (size_t at = 16; at + 4 <= boxSize; at += 4) {
    // HEIF wins over AVIF in either order: AVIF only fills an undecided answer, while HEIF
    // replaces whatever is there.
    if (in(bytes + at, Avif) && compatible == TPictureFormat::Unknown) compatible = TPictureFormat::AVIF;
    if (in(bytes + at, Heif)) compatible = TPictureFormat::HEIF;
    neutral = neutral || in(bytes + at, Neutral);
  }
  if (compatible != TPictureFormat::Unknown) return compatible;
  // A file with only the neutral brands names no codec and is treated as HEIF.
  return neutral ? TPictureFormat::HEIF : TPictureFormat::Unknown;
}

// What a file of another name holding JPEG data reads as: the JPEG decoder's picture,
// turned as its EXIF orientation asks.
TForeignHeader JPEGHeaderOf(const std::vector<unsigned char>& bytes, const std::string& path) {
  TJPEGImage image;
  image.LoadBytes(std::make_shared<const std::vector<unsigned char>>(bytes));
  if (image.StoredWidth() <= 0) RaiseUnreadable(TPictureFormat::JPEG, path, _("the file is empty"));
  TForeignHeader header;
  header.Format = TPictureFormat::JPEG;
  header.Width = image.Width();
  header.Height = image.Height();
  // Counts a 24-bit raster of the stored size on top of the decoder's own needs.
  // ReadForeignPicture adds another of the shown size, as turning the picture can need both at
  // once.
  header.DecodeWorkBytes = image.Header().DecodeWorkBytes +
                           TBitmap::ReservedBytes(image.StoredWidth(), image.StoredHeight(), TPixelFormat::pf24bit);
  return header;
}

TForeignPicture JPEGPictureOf(const std::vector<unsigned char>& bytes, const std::string& path) {
  TForeignPicture picture;
  picture.Header = JPEGHeaderOf(bytes, path);
  TJPEGImage image;
  image.LoadBytes(std::make_shared<const std::vector<unsigned char>>(bytes));
  TBitmap raster = image.TakeDecodedRaster();
  // The decoder may give another pixel format, such as one with a palette; callers are given 24
  // bits throughout, so each row is looked up and copied.
  if (raster.PixelFormat() != TPixelFormat::pf24bit) {
    TBitmap rgb;
    rgb.Allocate(raster.Width(), raster.Height(), TPixelFormat::pf24bit);
    TRowColours colours(raster.PixelFormat(), raster.Palette(), raster.Width());
    for (int y = 0; y < raster.Height(); ++y) std::memcpy(rgb.MutableScanLine(y), colours.RGB(raster.ScanLine(y)), rgb.RowBytes());
    raster = rgb;
  }
  picture.Raster = std::move(raster);
  picture.ICCProfile = image.ICCProfile;
  return picture;
}

}  // namespace

TPictureFormat SniffPictureFormat(const unsigned char* bytes, size_t size) {
  // Lengths are passed explicitly because some of these signatures contain a zero byte, where a
  // string comparison would stop.
  if (Starts(bytes, size, "\xFF\xD8\xFF", 3)) return TPictureFormat::JPEG;
  if (Starts(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return TPictureFormat::PNG;
  // RIFF also opens WAV and AVI files, so the kind at offset 8 must match too.
  if (Starts(bytes, size, "RIFF", 4) && Starts(bytes, size, "WEBP", 4, 8)) return TPictureFormat::WebP;
  // II marks little-endian files and MM big-endian ones; * (42) is classic TIFF and + (43)
  // BigTIFF.
  if (Starts(bytes, size, "II*\0", 4) || Starts(bytes, size, "MM\0*", 4) || Starts(bytes, size, "II+\0", 4) ||
      Starts(bytes, size, "MM\0+", 4)) {
    return TPictureFormat::TIFF;
  }
  return BrandFormat(bytes, size);
}

TPictureFormat SniffPictureFile(const std::string& path) {
  TFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) return TPictureFormat::Unknown;
  // The first box of a HEIF file lists its brands within this.
  std::array<unsigned char, 64> head{};
  size_t got = 0;
  // A read may return fewer bytes than asked, so it goes on until the buffer is full. The end of
  // the file or an error stops it, and whatever arrived is judged: a file shorter than 64 bytes
  // can still be recognised.
  while (got < head.size()) {
    const ssize_t n = read(fd.Get(), head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return SniffPictureFormat(head.data(), got);
}

const char* PictureFormatName(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::JPEG: return "JPEG";
    case TPictureFormat::HEIF: return "HEIF";
    case TPictureFormat::AVIF: return "AVIF";
    case TPictureFormat::WebP: return "WebP";
    case TPictureFormat::PNG: return "PNG";
    case TPictureFormat::TIFF: return "TIFF";
    case TPictureFormat::Unknown: break;
  }
  return "?";
}

// Does not return, so callers need no path of their own after it.
void RaiseUnreadable(TPictureFormat format, const std::string& path, const std::string& what) {
  throw EInvalidGraphic(
      Format(_("Cannot read the %s picture \"%s\": %s"), PictureFormatName(format), path.c_str(), what.c_str()));
}

TForeignHeader ReadForeignHeader(const std::vector<unsigned char>& bytes, const std::string& path) {
  const TPictureFormat format = SniffPictureFormat(bytes.data(), bytes.size());
  switch (format) {
    case TPictureFormat::JPEG: return JPEGHeaderOf(bytes, path);
    case TPictureFormat::HEIF:
    case TPictureFormat::AVIF: return HeifHeader(bytes, path);
    case TPictureFormat::WebP: return WebPHeader(bytes, path);
    case TPictureFormat::PNG: return PNGHeader(bytes, path);
    case TPictureFormat::TIFF: return TIFFHeader(bytes, path);
    case TPictureFormat::Unknown: break;
  }
  // Both messages take the path as their one argument, so a single Format call serves either.
  throw EInvalidGraphic(Format(bytes.empty() ? _("File \"%s\" is empty") : _("File \"%s\" is no picture that --convert reads (HEIC, HEIF, AVIF, WebP, PNG, TIFF or JPEG)"),
                               path.c_str()));
}

TForeignPicture ReadForeignPicture(const std::vector<unsigned char>& bytes, const std::string& path,
                                   int coverWidth, int coverHeight) {
  const TForeignHeader header = ReadForeignHeader(bytes, path);
  // Must come before any reader allocates pixels: it asks for the reader's working memory and the
  // finished raster together.
  EnsureMemoryAvailable(header.DecodeWorkBytes + TBitmap::ReservedBytes(header.Width, header.Height, TPixelFormat::pf24bit));
  TForeignPicture picture;
  switch (header.Format) {
    case TPictureFormat::JPEG: picture = JPEGPictureOf(bytes, path); break;
    case TPictureFormat::HEIF:
    case TPictureFormat::AVIF: picture = HeifPicture(bytes, path); break;
    // Only this reader is given the size to cover; the others decode at full size.
    case TPictureFormat::WebP: picture = WebPPicture(bytes, path, coverWidth, coverHeight); break;
    case TPictureFormat::PNG: picture = PNGPicture(bytes, path); break;
    case TPictureFormat::TIFF: picture = TIFFPicture(bytes, path); break;
    case TPictureFormat::Unknown: break;
  }
  // The memory check and the target went by the header: a file whose pixels come out of
  // another size than it says (a HEIF whose stream disagrees with its boxes) is damaged.
  // Only a reader asked to cover a smaller size gives fewer.
  const bool scaled = coverWidth > 0 && coverHeight > 0;
  // Too large is refused even when scaling was asked for. With a header of 4000 x 3000, a raster
  // of 2000 x 1500 passes only with a cover size, and one of 4000 x 3200 never does.
  const bool larger = picture.Raster.Width() > header.Width || picture.Raster.Height() > header.Height;
  const bool smaller = picture.Raster.Width() < header.Width || picture.Raster.Height() < header.Height;
  if (picture.Raster.Empty() || larger || (smaller && !scaled)) {
    RaiseUnreadable(header.Format, path, _("the file is damaged or cut short"));
  }
  picture.Header = header;
  return picture;
}

std::vector<unsigned char> MetadataSourceOf(const std::vector<unsigned char>& bytes, const std::string& path) {
  const TPictureFormat format = SniffPictureFormat(bytes.data(), bytes.size());
  // These keep their metadata in boxes of the container, so a shell is built for them; other
  // formats are passed on as they are.
  if (format == TPictureFormat::HEIF || format == TPictureFormat::AVIF) return HeifMetadataShell(bytes, path);
  return bytes;
}

namespace {

// Samples up to maxValue as bytes, rounded: a table, since a division per sample costs
// more than the decode of a 12-megapixel picture's rows.
// Kept per thread for the last maxValue: a reader that puts one row at a time asks for
// it on every row.
const std::vector<uint8_t>& ScaleTable(uint32_t maxValue) {
  thread_local std::vector<uint8_t> table;
  // The table's length tells which maxValue it was made for. At 1023 it has 1024 entries, and 512
  // becomes (130560 + 511) / 1023 = 128. A reference from an earlier call on this thread shows the
  // new contents after a rebuild.
  if (table.size() != static_cast<size_t>(maxValue) + 1) {
    table.resize(static_cast<size_t>(maxValue) + 1);
    for (uint32_t v = 0; v <= maxValue; ++v) table[v] = static_cast<uint8_t>((v * 255u + maxValue / 2) / maxValue);
  }
  return table;
}

// pixels points at the first row to put, not at the picture's top: source row 0 lands on firstRow.
// The stride is in bytes, whatever the sample type. With other than 3 channels, the fourth sample
// of each pixel is its alpha.
template <typename TSample>
void PutRowsOf(TBitmap& raster, const uint8_t* pixels, size_t stride, int channels, uint32_t maxValue,
               bool premultiplied, int firstRow, int rows) {
  const int width = raster.Width();
  static const std::vector<uint8_t> none;
  // Pixels with alpha cannot use a table, since their result depends on two samples.
  const std::vector<uint8_t>& table = channels == 3 && maxValue != 255 ? ScaleTable(maxValue) : none;
  const uint64_t max = maxValue;
  for (int y = 0; y < rows; ++y) {
    const auto* in = reinterpret_cast<const TSample*>(pixels + static_cast<size_t>(y) * stride);
    uint8_t* out = raster.MutableScanLine(firstRow + y);
    // Already in the raster's layout, so the row is copied whole.
    if (channels == 3 && maxValue == 255) {
      std::memcpy(out, in, static_cast<size_t>(width) * 3);
      continue;
    }
    for (int x = 0; x < width; ++x, in += channels, out += 3) {
      if (channels == 3) {
        // A 16-bit word can hold more than maxValue, say 1500 where 1023 is the most; the limit
        // keeps the index inside the table.
        for (int c = 0; c < 3; ++c) out[c] = table[std::min<uint32_t>(in[c], maxValue)];
        continue;
      }
      // 64 bits, because 65535 x 65535 x 255 further down does not fit in 32.
      const uint64_t a = std::min<uint64_t>(in[3], max);
      for (int c = 0; c < 3; ++c) {
        const uint64_t v = std::min<uint64_t>(in[c], max);
        // White shows through where the picture is not opaque: v + (1 - a) of white.
        const uint64_t numerator = premultiplied ? std::min(v + (max - a), max) * max : v * a + max * (max - a);
        // Both forms of the numerator carry a factor of max twice, so one rounded division serves
        // them. With max 255, a plain sample of 100 at alpha 128 gives 12800 + 32385 = 45185,
        // which comes out as 177.
        out[c] = static_cast<uint8_t>((numerator * 255 + max * max / 2) / (max * max));
      }
    }
  }
}

}  // namespace

// maxValue also tells the sample's width: 255 means bytes, anything else 16-bit words in the
// machine's byte order, even for depths below 8 bits.
void PutRows(TBitmap& raster, const void* pixels, size_t stride, int channels, uint32_t maxValue, bool premultiplied,
             int firstRow, int rows) {
  const auto* bytes = static_cast<const uint8_t*>(pixels);
  // A negative count means down to the last row: from row 40 of a raster 100 high, that is 60
  // rows.
  if (rows < 0) rows = raster.Height() - firstRow;
  if (maxValue == 255) {
    PutRowsOf<uint8_t>(raster, bytes, stride, channels, maxValue, premultiplied, firstRow, rows);
  } else {
    PutRowsOf<uint16_t>(raster, bytes, stride, channels, maxValue, premultiplied, firstRow, rows);
  }
}
