// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// PNG through libpng: palettes, transparency (tRNS or alpha), greys and 16-bit samples
// expanded to RGB and laid on white, 16-bit samples reduced with rounding; the iCCP
// chunk as the profile. Of an animated PNG the default picture, its first frame, is
// read. The only place that talks to libpng. libpng reports errors by longjmp: each
// call into it is made from a small function that arms setjmp and holds no object with
// a destructor, and the error is raised after the jump has landed.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Readers.h"
#include "Translations.h"

namespace {

struct TPngSource {
  const unsigned char* Data;
  size_t Size;
  size_t At;
  char Message[200];
};

void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<TPngSource*>(png_get_error_ptr(png));
  std::snprintf(source->Message, sizeof source->Message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
  if (count > source->Size - source->At) png_error(png, _("the file is cut short"));
  std::memcpy(out, source->Data + source->At, count);
  source->At += count;
}

// Owns libpng's read structures and frees them on every way out.
class TPngReader {
public:
  TPngReader(const TBytes& bytes) : Source{bytes.data(), bytes.size(), 0, {}} {
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Source, OnError, OnWarning);
    if (Png) Info = png_create_info_struct(Png);
  }
  ~TPngReader() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  TPngSource Source;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
};

struct TPngFacts {
  png_uint_32 Width = 0, Height = 0;
  int Channels = 0, BitDepth = 0;
  bool Interlaced = false;  // the rows come whole only after every pass
};

// Reads the header and sets the expansion to RGB (or RGBA) of 8 or 16 bits.
bool ReadInfoGuarded(TPngReader* r, TPngFacts* facts) {
  if (setjmp(png_jmpbuf(r->Png))) return false;
  png_set_read_fn(r->Png, &r->Source, ReadBytes);
  // Pictures beyond these are refused by the memory check, not by libpng's own limit.
  png_set_user_limits(r->Png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(r->Png, r->Info);
  png_set_expand(r->Png);
  png_set_gray_to_rgb(r->Png);
  if (png_get_bit_depth(r->Png, r->Info) == 16) png_set_swap(r->Png);
  facts->Interlaced = png_set_interlace_handling(r->Png) > 1;
  png_read_update_info(r->Png, r->Info);
  facts->Width = png_get_image_width(r->Png, r->Info);
  facts->Height = png_get_image_height(r->Png, r->Info);
  facts->Channels = png_get_channels(r->Png, r->Info);
  facts->BitDepth = png_get_bit_depth(r->Png, r->Info);
  return true;
}

bool ReadImageGuarded(TPngReader* r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r->Png))) return false;
  png_read_image(r->Png, rows);
  png_read_end(r->Png, nullptr);
  return true;
}

bool ReadRowGuarded(TPngReader* r, png_bytep row) {
  if (setjmp(png_jmpbuf(r->Png))) return false;
  png_read_row(r->Png, row, nullptr);
  return true;
}

bool ReadEndGuarded(TPngReader* r) {
  if (setjmp(png_jmpbuf(r->Png))) return false;
  png_read_end(r->Png, nullptr);
  return true;
}

// The frames an animated PNG announces (its acTL chunk, before the first IDAT); 1 for
// a still picture.
int AnimationFrames(const TBytes& bytes) {
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                            (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    const unsigned char* type = bytes.data() + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    if (std::memcmp(type, "acTL", 4) == 0 && length >= 8 && at + 12 <= bytes.size()) {
      const unsigned char* p = type + 4;
      const uint32_t frames = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      return frames > 1 && frames < 0x7FFFFFFF ? static_cast<int>(frames) : 1;
    }
    at += size_t{12} + length;
  }
  return 1;
}

TForeignHeader HeaderOf(TPngReader& reader, const TBytes& bytes, const std::string& path, TPngFacts& facts) {
  if (!reader.Png || !reader.Info) throw EOutOfMemory(_(SOutOfMemory));
  if (!ReadInfoGuarded(&reader, &facts)) RaiseUnreadable(TPictureFormat::PNG, path, reader.Source.Message);
  TForeignHeader header;
  header.Format = TPictureFormat::PNG;
  header.Width = static_cast<int>(facts.Width);
  header.Height = static_cast<int>(facts.Height);
  if (facts.Width == 0 || facts.Height == 0 || facts.Width > 0x7FFFFFFF || facts.Height > 0x7FFFFFFF) {
    RaiseUnreadable(TPictureFormat::PNG, path, _("the picture has no size"));
  }
  header.Images = AnimationFrames(bytes);
  // An interlaced picture is held whole before its rows are complete; another one row.
  header.DecodeWorkBytes = static_cast<uint64_t>(facts.Width) * (facts.Interlaced ? facts.Height : 1) *
                           static_cast<uint64_t>(facts.Channels) * (facts.BitDepth == 16 ? 2 : 1);
  return header;
}

}  // namespace

TForeignHeader PNGHeader(const TBytes& bytes, const std::string& path) {
  TPngReader reader(bytes);
  TPngFacts facts;
  return HeaderOf(reader, bytes, path, facts);
}

TForeignPicture PNGPicture(const TBytes& bytes, const std::string& path) {
  TPngReader reader(bytes);
  TPngFacts facts;
  TForeignPicture picture;
  picture.Header = HeaderOf(reader, bytes, path, facts);
  if (facts.Channels != 3 && facts.Channels != 4) {
    RaiseUnreadable(TPictureFormat::PNG, path, _("the picture's samples are of a kind not read here"));
  }
  const size_t rowBytes = static_cast<size_t>(facts.Width) * facts.Channels * (facts.BitDepth == 16 ? 2 : 1);
  const uint32_t maxValue = facts.BitDepth == 16 ? 65535 : 255;
  picture.Raster.Allocate(picture.Header.Width, picture.Header.Height, TPixelFormat::pf24bit);
  if (facts.Interlaced) {
    std::vector<unsigned char> pixels(rowBytes * facts.Height);
    std::vector<png_bytep> rows(facts.Height);
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = pixels.data() + y * rowBytes;
    if (!ReadImageGuarded(&reader, rows.data())) RaiseUnreadable(TPictureFormat::PNG, path, reader.Source.Message);
    PutRows(picture.Raster, pixels.data(), rowBytes, facts.Channels, maxValue, false);
  } else {
    // Row by row into the raster: a picture far larger than its file (a pixel bomb)
    // costs no second copy, and one cut short fails at its first missing row.
    std::vector<unsigned char> row(rowBytes);
    for (int y = 0; y < picture.Header.Height; ++y) {
      if (!ReadRowGuarded(&reader, row.data())) RaiseUnreadable(TPictureFormat::PNG, path, reader.Source.Message);
      PutRows(picture.Raster, row.data(), rowBytes, facts.Channels, maxValue, false, y, 1);
    }
    if (!ReadEndGuarded(&reader)) RaiseUnreadable(TPictureFormat::PNG, path, reader.Source.Message);
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(reader.Png, reader.Info, &name, &compression, &profile, &length) && profile && length > 0) {
    picture.ICCProfile.assign(profile, profile + length);
  }
  return picture;
}
