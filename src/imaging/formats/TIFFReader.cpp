// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// TIFF through libtiff's RGBA interface: RGB, greys, palettes, CMYK (by the plain
// formula, without a CMYK profile), YCbCr and alpha to RGB, 16-bit samples rounded;
// the first page; the Orientation tag applied. The only place that talks to libtiff.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Orientation.h"
#include "Readers.h"
#include "Translations.h"

namespace {

struct TMemoryFile {
  const unsigned char* Data;
  toff_t Size;
  toff_t At = 0;
  char Message[200] = {};
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t count) {
  auto* file = static_cast<TMemoryFile*>(handle);
  if (count <= 0 || file->At >= file->Size) return 0;
  const toff_t n = std::min<toff_t>(static_cast<toff_t>(count), file->Size - file->At);
  std::memcpy(out, file->Data + file->At, n);
  file->At += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TMemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->At : whence == SEEK_END ? file->Size : 0;
  file->At = base + offset;
  return file->At;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TMemoryFile*>(handle)->Size; }
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  *base = const_cast<unsigned char*>(file->Data);
  *size = file->Size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// The first error of each file, kept for the message; nothing goes to standard error.
int OnError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* file = static_cast<TMemoryFile*>(user);
  if (file->Message[0] == '\0') std::vsnprintf(file->Message, sizeof file->Message, format, arguments);
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffClose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct TOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TTiff = std::unique_ptr<TIFF, TTiffClose>;

TTiff Open(TMemoryFile& file, const std::string& path) {
  const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) throw EOutOfMemory(_(SOutOfMemory));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &file);
  TTiff tif(TIFFClientOpenExt(path.c_str(), "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc, options.get()));
  if (!tif) RaiseUnreadable(TPictureFormat::TIFF, path, file.Message[0] ? file.Message : _("the file is damaged or cut short"));
  return tif;
}

uint16_t OrientationOf(TIFF* tif) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation >= 1 && orientation <= 8 ? orientation : ORIENTATION_TOPLEFT;
}

TForeignHeader HeaderOf(TIFF* tif, const std::string& path) {
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    RaiseUnreadable(TPictureFormat::TIFF, path, _("the picture has no size"));
  }
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) RaiseUnreadable(TPictureFormat::TIFF, path, message);
  TForeignHeader header;
  header.Format = TPictureFormat::TIFF;
  ShownSize(OrientationOf(tif), static_cast<int>(width), static_cast<int>(height), header.Width, header.Height);
  header.Images = std::max<int>(1, TIFFNumberOfDirectories(tif));
  // The RGBA raster libtiff fills, four bytes a pixel, and the stored raster before it is turned.
  header.DecodeWorkBytes = static_cast<uint64_t>(width) * height * (4 + 3);
  return header;
}

}  // namespace

TForeignHeader TIFFHeader(const TBytes& bytes, const std::string& path) {
  TMemoryFile file{bytes.data(), bytes.size()};
  const TTiff tif = Open(file, path);
  return HeaderOf(tif.get(), path);
}

TForeignPicture TIFFPicture(const TBytes& bytes, const std::string& path) {
  TMemoryFile file{bytes.data(), bytes.size()};
  const TTiff tif = Open(file, path);
  TForeignPicture picture;
  picture.Header = HeaderOf(tif.get(), path);
  const uint16_t orientation = OrientationOf(tif.get());
  char message[1024] = {};
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif.get(), 0, message)) RaiseUnreadable(TPictureFormat::TIFF, path, message);
  // Asked for the file's own orientation, libtiff hands the rows as stored, top first;
  // the turn is ours, since its own handles flips only.
  image.req_orientation = orientation;
  const uint32_t width = image.width, height = image.height;
  std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
  const int got = TIFFRGBAImageGet(&image, rgba.data(), width, height);
  TIFFRGBAImageEnd(&image);
  if (!got) RaiseUnreadable(TPictureFormat::TIFF, path, file.Message[0] ? file.Message : _("the file is damaged or cut short"));
  TBitmap stored;
  stored.Allocate(static_cast<int>(width), static_cast<int>(height), TPixelFormat::pf24bit);
  // libtiff premultiplies the alpha it gives: white shows through by what is missing.
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* in = rgba.data() + static_cast<size_t>(y) * width;
    uint8_t* out = stored.MutableScanLine(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x, out += 3) {
      const unsigned white = 255u - TIFFGetA(in[x]);
      out[0] = static_cast<uint8_t>(std::min(255u, TIFFGetR(in[x]) + white));
      out[1] = static_cast<uint8_t>(std::min(255u, TIFFGetG(in[x]) + white));
      out[2] = static_cast<uint8_t>(std::min(255u, TIFFGetB(in[x]) + white));
    }
  }
  rgba = {};
  picture.Raster = OrientRaster(stored, orientation);
  uint32_t length = 0;
  void* profile = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &length, &profile) && profile && length > 0) {
    const auto* p = static_cast<const unsigned char*>(profile);
    picture.ICCProfile.assign(p, p + length);
  }
  return picture;
}
