#pragma once
// The JPEG file object: the whole file's bytes in memory, the facts of its header, the
// raster decoded from it on demand, and the encoding of a raster that is written back.
// The only place that talks to libjpeg.
//
// Codec failures raise EJPEG "JPEG error #<n>" with libjpeg's message code; an object
// that has raised is only fit to be freed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"

// libjpeg's largest width or height.
inline constexpr int MaxJPEGDimension = 65500;

class TJPEGImage {
public:
  TJPEGImage() = default;
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // Reads the whole file (EFOpenError when it cannot) and parses its header; decodes
  // no pixels. A zero-byte file loads: the stored size stays 0 x 0 and Progressive
  // keeps its value. Any held raster is dropped.
  void LoadFile(const std::string& path);

  // The held raster's size if one is held, else the stored size.
  int Width() const;
  int Height() const;
  bool StoredGreyscale() const { return FStoredGreyscale; }

  // Decodes the bytes on the first call (full scale, floating-point DCT, fancy
  // upsampling, block smoothing; greyscale data to an indexed raster of 236 greys);
  // later calls return the same raster.
  const TBitmap& DecodedRaster();

  // As DecodedRaster, but hands the raster over: the object keeps its bytes and holds
  // no raster afterwards, so drawing on the result copies no pixels.
  TBitmap TakeDecodedRaster();

  // Drops the bytes (stored size back to 0 x 0) and any held raster, and holds raster.
  void AssignRaster(TBitmap raster);

  // Takes source's encoded bytes and header facts (Progressive included), shared rather
  // than copied; drops any held raster. Decoding then gives what decoding source gives.
  void Assign(const TJPEGImage& source);

  // Replaces the bytes by an encoding of the held raster at Quality (baseline forced),
  // progressive when Progressive is on. No raster, or an empty one, gives zero bytes.
  void Encode();

  // Encodes first when no bytes are held, then replaces the file at path the safe way:
  // on any failure the old file stays as it was. Zero bytes are never written: they
  // raise EInvalidGraphic and leave the file alone.
  void SaveFile(const std::string& path);

  // Empty when no bytes are held.
  const std::vector<unsigned char>& EncodedBytes() const;
  bool HasEncodedBytes() const { return FBytes != nullptr; }

  // Raises EJPEG "JPEG error #41" for a size that libjpeg cannot encode.
  static void CheckEncodableSize(int width, int height);

  int Quality = 90;  // 1 to 100; read only by encoding
  bool Progressive = false;

private:
  void DropContent();

  // Shared between objects that Assign one another; never changed once made.
  std::shared_ptr<const std::vector<unsigned char>> FBytes;
  int FStoredWidth = 0;
  int FStoredHeight = 0;
  bool FStoredGreyscale = false;
  TBitmap FRaster;
  bool FHasRaster = false;
};
