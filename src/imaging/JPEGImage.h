// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The JPEG file object: the whole file's bytes in memory, the facts of its header, the
// raster decoded from it on demand, and the encoding of a raster that is written back;
// and the row reader and row writer that stream a picture through without holding it.
// The only place that talks to libjpeg.
//
// Codec failures raise EJPEG "JPEG error #<n>" with libjpeg's message code; an object
// that has raised is only fit to be freed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "FileUtils.h"

class TJPEGRowReader;

// What a picture's header tells about decoding it, read without decoding.
struct TJPEGHeader {
  int StoredWidth = 0, StoredHeight = 0;
  int Orientation = 1;           // the EXIF orientation, 1 to 8
  bool Greyscale = false;        // decodes to an indexed raster of one byte per pixel
  bool Progressive = false;      // several scans
  uint64_t DecodeWorkBytes = 0;  // what decoding takes besides the bytes (TJPEGRowReader::WorkBytes)

  // The raster that decoding gives.
  TPixelFormat DecodedFormat() const { return Greyscale ? TPixelFormat::pf8bit : TPixelFormat::pf24bit; }
};

// Reads the header of the file at path, and no more of it: EFOpenError when the file
// cannot be opened, EJPEG for a header libjpeg refuses.
TJPEGHeader ReadJPEGHeader(const std::string& path);

// The header of what TJPEGRowWriter writes for a width x height picture.
TJPEGHeader WrittenJPEGHeader(int width, int height, bool progressive);

// Raises EInvalidGraphic "Cannot save an empty picture to file "<path>"" for no bytes or
// none at all: a file is never emptied by an operation.
void RefuseEmptyPicture(const std::vector<unsigned char>* bytes, const std::string& path);

// The chroma sampling of an encoding: colour at half the width and height (libjpeg's
// default, what the window writes), half the width, or full.
enum class TChromaSampling { S420, S422, S444 };

// libjpeg's largest width or height.
inline constexpr int MaxJPEGDimension = 65500;

class TJPEGImage {
public:
  TJPEGImage() = default;
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // Reads the whole file (EFOpenError when it cannot) and parses its header: size,
  // scans, the EXIF orientation and the embedded colour profile; decodes no pixels. A
  // zero-byte file loads: the stored size stays 0 x 0, and Progressive and ICCProfile
  // keep their values. Any held raster is dropped.
  void LoadFile(const std::string& path);

  // As LoadFile, for bytes already in memory (read from the file whose identity is given):
  // the object then is what LoadFile of a file holding those bytes makes.
  void LoadBytes(std::shared_ptr<const std::vector<unsigned char>> bytes, const TFileIdentity& identity = {});

  // The facts of the header of the bytes held: those LoadFile read, or after Encode
  // those of what it wrote; those of an empty object for none.
  const TJPEGHeader& Header() const { return FHeader; }

  // The identity of the file that LoadFile read (or that the image given to Assign
  // read): what SaveFile checks so that a newer file saved by another program in the
  // meantime is never replaced. Not valid for an object that read no file.
  const TFileIdentity& SourceIdentity() const { return FSourceIdentity; }

  // The held raster's size if one is held, else the size as shown (the stored size
  // turned where the orientation exchanges rows and columns).
  int Width() const;
  int Height() const;
  int StoredWidth() const { return FHeader.StoredWidth; }
  int StoredHeight() const { return FHeader.StoredHeight; }
  bool StoredGreyscale() const { return FHeader.Greyscale; }
  // The EXIF orientation of the loaded file, 1 to 8; 1 when it has none usable.
  int Orientation() const { return FHeader.Orientation; }

  // Decodes the bytes on the first call (full scale, floating-point DCT, fancy
  // upsampling, block smoothing; greyscale data to an indexed raster of 236 greys) and
  // turns the pixels as the orientation asks; later calls return the same raster.
  const TBitmap& DecodedRaster();

  // As DecodedRaster, but hands the raster over: the object keeps its bytes and holds
  // no raster afterwards, so drawing on the result copies no pixels.
  TBitmap TakeDecodedRaster();

  // Drops the bytes (stored size back to 0 x 0) and any held raster, and holds raster.
  void AssignRaster(TBitmap raster);

  // Takes source's encoded bytes and header facts (Progressive, orientation and
  // ICCProfile included), shared rather than copied; drops any held raster. Decoding
  // then gives what decoding source gives.
  void Assign(const TJPEGImage& source);

  // Replaces the bytes by an encoding of the held raster at Quality (baseline forced),
  // progressive when Progressive is on, carrying ICCProfile when it is not empty. No
  // raster, or an empty one, gives zero bytes.
  void Encode();

  // Encodes first when no bytes are held, then replaces the file at path the safe way:
  // on any failure the old file stays as it was. Zero bytes are never written: they
  // raise EInvalidGraphic and leave the file alone. With a valid expected identity the
  // file must still be the one read; otherwise EFileChangedError leaves the newer file.
  void SaveFile(const std::string& path, const TFileIdentity* expected = nullptr);

  // Empty when no bytes are held.
  const std::vector<unsigned char>& EncodedBytes() const;
  // The same bytes, shared: null when none are held.
  std::shared_ptr<const std::vector<unsigned char>> SharedEncodedBytes() const { return FBytes; }
  bool HasEncodedBytes() const { return FBytes != nullptr; }

  // Raises EJPEG "JPEG error #41" for a size that libjpeg cannot encode.
  static void CheckEncodableSize(int width, int height);

  int Quality = 90;  // 1 to 100; read only by encoding
  bool Progressive = false;
  TChromaSampling Sampling = TChromaSampling::S420;  // read only by encoding
  // The colour profile that encoding embeds; the loaded file's own, empty for none.
  // Like Progressive, it stays when a raster is assigned.
  std::vector<unsigned char> ICCProfile;

private:
  friend class TJPEGRowReader;
  void DropContent();

  // Shared between objects that Assign one another; never changed once made.
  std::shared_ptr<const std::vector<unsigned char>> FBytes;
  TJPEGHeader FHeader;  // of the bytes last loaded or encoded
  TFileIdentity FSourceIdentity;
  TBitmap FRaster;
  bool FHasRaster = false;
};

// Decodes a loaded picture's rows one at a time in stored order, with the decoding
// parameters of DecodedRaster and without turning them: memory stays a few rows deep
// (plus libjpeg's whole-picture coefficient buffer for a file of several scans). Holds
// the image's bytes for its life. Codec failures raise as for DecodedRaster; after one
// the reader is only fit to be freed.
class TJPEGRowReader {
public:
  // Reads the header and refuses what DecodedRaster refuses (no bytes, arithmetic
  // coding, other than 1 or 3 components); allocates nothing large yet.
  explicit TJPEGRowReader(const TJPEGImage& image);
  // The decode that a filter reading every row wants: at scaleEighths / 8 of the stored
  // size (libjpeg's DCT scaling, 1 to 8 eighths; each side rounded up), integer DCT,
  // greyscale as plain greys (pf8bit without a palette); never skips.
  TJPEGRowReader(const TJPEGImage& image, int scaleEighths);
  ~TJPEGRowReader();
  TJPEGRowReader(const TJPEGRowReader&) = delete;
  TJPEGRowReader& operator=(const TJPEGRowReader&) = delete;

  // The size of the rows given: the stored size, or the reduced one.
  int Width() const;
  int Height() const;
  // pf8bit for a greyscale file (dithered palette indexes), else pf24bit.
  TPixelFormat PixelFormat() const;
  // What decoding the rows will take besides the file's bytes: libjpeg's buffers.
  uint64_t WorkBytes() const;

  // Allocates libjpeg's buffers and, for a file of several scans, reads them all.
  void Start();
  // The greys of an indexed file, known once started.
  const std::vector<TRGB>& Palette() const;
  // The number of the row that ReadRow gives next.
  int NextRow() const;
  // Skipping gives the same pixels in the rows read afterwards as reading would: true
  // for the sampling layouts where libjpeg's skipping is exact (the common ones among
  // them), false where the rows are dithered (greyscale: each row's dither depends on
  // the row above).
  bool CanSkip() const;
  // Decodes the next row into row (Width() pixels of PixelFormat()).
  void ReadRow(uint8_t* row);
  // Passes count rows: skipped where CanSkip, else decoded and dropped.
  void PassRows(int count);
  // Passes the rows left and checks the rest of the file; a reader never finished is
  // simply dropped.
  void Finish();

private:
  struct TState;
  std::unique_ptr<TState> F;
  std::shared_ptr<const std::vector<unsigned char>> FBytes;
};

// Encodes RGB rows given one at a time, top row first, into bytes in memory: baseline
// at quality, progressive when asked (libjpeg then holds every coefficient of the
// picture until Finish), the colour profile embedded when not empty.
class TJPEGRowWriter {
public:
  // firstGuess: the byte store's first size; it doubles from there as needed. Raises
  // EStreamError when the store cannot be made.
  TJPEGRowWriter(int width, int height, int quality, bool progressive, const std::vector<unsigned char>& iccProfile,
                 size_t firstGuess, TChromaSampling sampling = TChromaSampling::S420);
  ~TJPEGRowWriter();
  TJPEGRowWriter(const TJPEGRowWriter&) = delete;
  TJPEGRowWriter& operator=(const TJPEGRowWriter&) = delete;

  // What encoding takes besides the bytes written: libjpeg's buffers.
  static uint64_t WorkBytes(int width, int height, bool progressive);
  // The first size of the byte store for a width x height picture when nothing better
  // is known: near the size of a quality-90 picture.
  static uint64_t OutputGuess(int width, int height);

  void WriteRow(const uint8_t* rgb);
  // The whole encoding, after the last row.
  std::vector<unsigned char> Finish();

private:
  struct TState;
  std::vector<unsigned char> FOutput;  // the byte store libjpeg writes into; before F, which points at it
  std::unique_ptr<TState> F;
};

// --- Blocks repainted in place ------------------------------------------------------

// Why a file's blocks cannot be repainted in place; None when they can.
enum class TBlockRefusal {
  None,
  Precision,       // samples other than 8 bits
  LosslessCoding,  // a lossless or hierarchical JPEG
  Colours,         // other than YCbCr or greyscale (CMYK, YCCK, RGB)
  Sampling,        // a component sampled at a fraction of the largest factor that is no whole one
  Unreadable,      // no frame header libjpeg reads
};

// Read from the frame header and libjpeg's view of the colours; raises nothing.
TBlockRefusal BlockRepaintRefusal(const std::vector<unsigned char>& bytes);

// Paints on patch, the stored pixels where = [Left, Right) x [Top, Bottom) of the
// picture as RGB; where covers whole MCUs, so it may reach past the right and bottom
// edges into the padding of the last ones.
using TPatchPainter = std::function<void(TBitmap& patch, const TPixelRect& where)>;

// What a repainted file carries besides its frame, tables and scans.
struct TRepaintMarkers {
  std::vector<unsigned char> ICCProfile;   // embedded when not empty
  std::vector<unsigned char> ExifPayload;  // an APP1 segment from "Exif\0\0" on, when not empty
};

// The image's file with only the MCUs that area (stored pixels) touches decoded,
// painted by paint and encoded again with the file's own quantisation tables; within
// those MCUs, a block that no changed pixel reaches keeps its coefficients too, and
// every other block keeps them exactly. The sampling factors, tables, progressive or
// baseline mode (libjpeg's simple progression for a progressive file), restart interval,
// arithmetic coding and a JFIF header stay; other markers are those given. The image
// must hold bytes that BlockRepaintRefusal accepts; codec failures raise as for
// DecodedRaster.
std::vector<unsigned char> RepaintBlocks(const TJPEGImage& image, const TPixelRect& area, const TPatchPainter& paint,
                                         const TRepaintMarkers& markers);

// What RepaintBlocks holds besides the file's bytes: every coefficient of the picture.
uint64_t RepaintWorkBytes(const TJPEGHeader& header);
