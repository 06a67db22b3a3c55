// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "JPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

#include "ExifOrientation.h"
#include "FileUtils.h"
#include "MemoryBudget.h"
#include "Orientation.h"
#include "SysUtils.h"
#include "Translations.h"

// How libjpeg's errors travel: error_exit records the code and longjmps back to the
// setjmp of the one small *Guarded function that made the libjpeg calls; that function
// returns false and its caller throws. No object with a destructor lives in a Guarded
// function, so the jump skips no C++ clean-up; the owner objects below destroy the
// libjpeg structs on every path.

namespace {

struct TErrorManager {
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  int Code = 0;
  bool StreamFull = false;  // the output store could not grow
};

void ErrorExit(j_common_ptr info) {
  TErrorManager* error = reinterpret_cast<TErrorManager*>(info->err);
  error->Code = info->err->msg_code;
  longjmp(error->Jump, 1);
}

// Warnings (corrupt data, a file cut short, stray bytes) are not errors here.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

void InitErrorManager(TErrorManager& error) {
  jpeg_std_error(&error.Pub);
  error.Pub.error_exit = ErrorExit;
  error.Pub.emit_message = EmitMessage;
  error.Pub.output_message = OutputMessage;
}

[[noreturn]] void RaiseJPEGError(int code) { throw EJPEG(Format(_("JPEG error #%d"), code)); }

[[noreturn]] void RaiseCodecError(const TErrorManager& error) {
  if (error.StreamFull) throw EStreamError(_("Out of memory while expanding memory stream"));
  if (error.Code == JERR_OUT_OF_MEMORY) throw EOutOfMemory(_(SOutOfMemory));
  RaiseJPEGError(error.Code);
}

// Owns one jpeg_decompress_struct; jpeg_destroy_decompress runs exactly once.
class TDecompressor {
public:
  TDecompressor();
  ~TDecompressor() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;

  jpeg_decompress_struct Info{};
  TErrorManager Error;
  bool Created = false;
};

bool CreateDecompressGuarded(TDecompressor& d) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_create_decompress(&d.Info);
  d.Created = true;
  return true;
}

TDecompressor::TDecompressor() {
  InitErrorManager(Error);
  Info.err = &Error.Pub;
  if (!CreateDecompressGuarded(*this)) RaiseCodecError(Error);
}

// The destination: a growing byte store that ends up holding exactly the output.
struct TByteStore {
  jpeg_destination_mgr Pub;
  std::vector<unsigned char>* Bytes;
  TErrorManager* Error;
};

void InitDestination(j_compress_ptr info) {
  TByteStore* store = reinterpret_cast<TByteStore*>(info->dest);
  store->Pub.next_output_byte = store->Bytes->data();
  store->Pub.free_in_buffer = store->Bytes->size();
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  TByteStore* store = reinterpret_cast<TByteStore*>(info->dest);
  const size_t used = store->Bytes->size();
  bool grown = true;
  try {
    store->Bytes->resize(used * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  // The jump leaves from outside the handler, so the exception object is gone.
  if (!grown) {
    store->Error->StreamFull = true;
    ERREXIT(info, JERR_OUT_OF_MEMORY);
  }
  store->Pub.next_output_byte = store->Bytes->data() + used;
  store->Pub.free_in_buffer = store->Bytes->size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  TByteStore* store = reinterpret_cast<TByteStore*>(info->dest);
  store->Bytes->resize(store->Bytes->size() - store->Pub.free_in_buffer);  // shrinks: cannot throw
}

// Owns one jpeg_compress_struct and its byte store.
class TCompressor {
public:
  explicit TCompressor(std::vector<unsigned char>& output);
  ~TCompressor() {
    if (Created) jpeg_destroy_compress(&Info);
  }
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;

  jpeg_compress_struct Info{};
  TErrorManager Error;
  TByteStore Store{};
  bool Created = false;
};

bool CreateCompressGuarded(TCompressor& c) {
  if (setjmp(c.Error.Jump)) return false;
  jpeg_create_compress(&c.Info);
  c.Created = true;
  c.Info.dest = &c.Store.Pub;
  return true;
}

TCompressor::TCompressor(std::vector<unsigned char>& output) {
  InitErrorManager(Error);
  Info.err = &Error.Pub;
  Store.Pub.init_destination = InitDestination;
  Store.Pub.empty_output_buffer = EmptyOutputBuffer;
  Store.Pub.term_destination = TermDestination;
  Store.Bytes = &output;
  Store.Error = &Error;
  if (!CreateCompressGuarded(*this)) RaiseCodecError(Error);
}

struct THeaderFacts {
  int Width = 0;
  int Height = 0;
  int Components = 0;
  bool Greyscale = false;
  bool MultipleScans = false;
  bool Arithmetic = false;
  uint64_t CoefficientBytes = 0;  // libjpeg's whole-picture buffers, when it needs them
  uint64_t RowBufferBytes = 0;    // libjpeg's row buffers: a few block rows of each component
};

void CollectFacts(const jpeg_decompress_struct& info, THeaderFacts& facts) {
  facts.Width = static_cast<int>(info.image_width);
  facts.Height = static_cast<int>(info.image_height);
  facts.Components = info.num_components;
  facts.Greyscale = info.jpeg_color_space == JCS_GRAYSCALE;
  facts.MultipleScans = jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info));
  facts.Arithmetic = info.arith_code;
  facts.CoefficientBytes = 0;
  // The main buffer keeps three block rows per component for context, the upsampler
  // and the colour converter a group of full-width rows more.
  facts.RowBufferBytes =
      static_cast<uint64_t>(info.image_width) * static_cast<uint64_t>(info.num_components) * DCTSIZE * 4 * 4;
  if (!facts.MultipleScans) return;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    const uint64_t columns = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
    const uint64_t rows = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
    facts.CoefficientBytes += columns * rows * sizeof(JBLOCK);
  }
}

// The header, with the segments that carry the orientation (APP1) and the colour
// profile (APP2) kept for reading.
bool ReadHeaderGuarded(TDecompressor& d, const unsigned char* data, size_t size, bool keepMetadata,
                       THeaderFacts* facts) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_mem_src(&d.Info, data, static_cast<unsigned long>(size));
  if (keepMetadata) {
    jpeg_save_markers(&d.Info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d.Info, JPEG_APP0 + 2, 0xFFFF);
  }
  jpeg_read_header(&d.Info, TRUE);
  CollectFacts(d.Info, *facts);
  return true;
}

struct TFreeDeleter {
  void operator()(JOCTET* p) const { std::free(p); }
};

// The profile comes back in memory that libjpeg took with malloc, or null for none.
bool ReadICCProfileGuarded(TDecompressor& d, JOCTET** profile, unsigned int* length) {
  if (setjmp(d.Error.Jump)) return false;
  if (!jpeg_read_icc_profile(&d.Info, profile, length)) *profile = nullptr;
  return true;
}

int OrientationOf(const jpeg_decompress_struct& info) {
  static const unsigned char ExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < sizeof ExifHeader) continue;
    if (std::memcmp(m->data, ExifHeader, sizeof ExifHeader) != 0) continue;
    return ReadExifOrientation(m->data, m->data_length);
  }
  return 1;
}

void SetDecodeParameters(jpeg_decompress_struct& info) {
  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_FLOAT;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = TRUE;
  if (info.num_components == 1) {
    // With one output component libjpeg takes its one-pass quantiser, Floyd-Steinberg.
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = 236;
  }
}

struct TPaletteOut {
  TRGB Colours[256];
  int Count = 0;
};

bool StartDecompressGuarded(TDecompressor& d, TPaletteOut* palette) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_start_decompress(&d.Info);
  if (d.Info.quantize_colors) {
    palette->Count = std::min(d.Info.actual_number_of_colors, 256);
    for (int i = 0; i < palette->Count; ++i) {
      const uint8_t grey = d.Info.colormap[0][i];
      palette->Colours[i] = TRGB{grey, grey, grey};
    }
  }
  return true;
}

bool ReadRowGuarded(TDecompressor& d, JSAMPROW row) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_read_scanlines(&d.Info, &row, 1);
  return true;
}

bool SkipRowsGuarded(TDecompressor& d, JDIMENSION count) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_skip_scanlines(&d.Info, count);
  return true;
}

bool FinishDecompressGuarded(TDecompressor& d) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_finish_decompress(&d.Info);
  return true;
}

struct TCompressJob {
  int Width;
  int Height;
  int Quality;
  bool Progressive;
  const std::vector<unsigned char>* ICCProfile;
};

bool StartCompressGuarded(TCompressor& c, const TCompressJob* job) {
  if (setjmp(c.Error.Jump)) return false;
  jpeg_compress_struct& info = c.Info;
  info.image_width = static_cast<JDIMENSION>(job->Width);
  info.image_height = static_cast<JDIMENSION>(job->Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, job->Quality, TRUE);
  info.dct_method = JDCT_FLOAT;  // jpeg_set_defaults picks the integer one
  if (job->Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  if (!job->ICCProfile->empty()) {
    jpeg_write_icc_profile(&info, job->ICCProfile->data(), static_cast<unsigned int>(job->ICCProfile->size()));
  }
  return true;
}

bool WriteRowGuarded(TCompressor& c, JSAMPROW row) {
  if (setjmp(c.Error.Jump)) return false;
  jpeg_write_scanlines(&c.Info, &row, 1);
  return true;
}

bool FinishCompressGuarded(TCompressor& c) {
  if (setjmp(c.Error.Jump)) return false;
  jpeg_finish_compress(&c.Info);
  return true;
}

// Progressive encoding keeps every coefficient of the picture: 4:2:0 gives six blocks
// of 64 coefficients per 16 x 16 pixels.
uint64_t ProgressiveEncodeBytes(int width, int height) {
  const uint64_t macroblocks = (static_cast<uint64_t>(width) + 15) / 16 * ((static_cast<uint64_t>(height) + 15) / 16);
  return macroblocks * 6 * sizeof(JBLOCK);
}

// A palette of 256 entries, black past the raster's own.
void FullPalette(const std::vector<TRGB>& palette, TRGB (&full)[256]) {
  for (size_t i = 0; i < 256; ++i) full[i] = i < palette.size() ? palette[i] : RGBBlack;
}

}  // namespace

void TJPEGImage::DropContent() {
  FBytes.reset();
  FRaster = TBitmap();
  FHasRaster = false;
  FStoredWidth = FStoredHeight = 0;
  FStoredGreyscale = false;
  FOrientation = 1;
  FSourceIdentity = TFileIdentity();
}

const std::vector<unsigned char>& TJPEGImage::EncodedBytes() const {
  static const std::vector<unsigned char> none;
  return FBytes ? *FBytes : none;
}

void TJPEGImage::LoadFile(const std::string& path) {
  DropContent();
  auto bytes = std::make_shared<const std::vector<unsigned char>>(ReadFileBytes(path, &FSourceIdentity));
  FBytes = bytes;
  if (bytes->empty()) return;

  TDecompressor decompressor;
  THeaderFacts facts;
  if (!ReadHeaderGuarded(decompressor, bytes->data(), bytes->size(), true, &facts)) {
    RaiseCodecError(decompressor.Error);
  }
  JOCTET* profile = nullptr;
  unsigned int profileLength = 0;
  if (!ReadICCProfileGuarded(decompressor, &profile, &profileLength)) RaiseCodecError(decompressor.Error);
  const std::unique_ptr<JOCTET, TFreeDeleter> profileOwner(profile);
  ICCProfile.assign(profile, profile ? profile + profileLength : profile);
  FOrientation = OrientationOf(decompressor.Info);
  FStoredWidth = facts.Width;
  FStoredHeight = facts.Height;
  FStoredGreyscale = facts.Greyscale;
  Progressive = facts.MultipleScans;
}

void TJPEGImage::Assign(const TJPEGImage& source) {
  if (&source == this) return;
  DropContent();
  FBytes = source.FBytes;
  FStoredWidth = source.FStoredWidth;
  FStoredHeight = source.FStoredHeight;
  FStoredGreyscale = source.FStoredGreyscale;
  FOrientation = source.FOrientation;
  FSourceIdentity = source.FSourceIdentity;
  Progressive = source.Progressive;
  ICCProfile = source.ICCProfile;
}

void TJPEGImage::AssignEncoded(std::vector<unsigned char> bytes, int width, int height) {
  DropContent();
  FBytes = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  FStoredWidth = width;
  FStoredHeight = height;
}

int TJPEGImage::Width() const {
  if (FHasRaster) return FRaster.Width();
  return OrientationSwapsAxes(FOrientation) ? FStoredHeight : FStoredWidth;
}

int TJPEGImage::Height() const {
  if (FHasRaster) return FRaster.Height();
  return OrientationSwapsAxes(FOrientation) ? FStoredWidth : FStoredHeight;
}

const TBitmap& TJPEGImage::DecodedRaster() {
  if (FHasRaster) return FRaster;

  TJPEGRowReader reader(*this);
  const uint64_t rasterBytes = static_cast<uint64_t>(reader.Width()) * static_cast<uint64_t>(reader.Height()) *
                               (reader.PixelFormat() == TPixelFormat::pf8bit ? 1 : 3);
  // Turning makes a second raster before the stored one goes.
  const uint64_t turnedBytes = FOrientation == 1 ? 0 : rasterBytes;
  EnsureMemoryAvailable(rasterBytes + turnedBytes + reader.WorkBytes());
  TBitmap raster;
  raster.Allocate(reader.Width(), reader.Height(), reader.PixelFormat());
  reader.Start();
  for (int y = 0; y < raster.Height(); ++y) reader.ReadRow(raster.MutableScanLine(y));
  reader.Finish();
  raster.SetPalette(reader.Palette());
  FRaster = OrientRaster(raster, FOrientation);
  FHasRaster = true;
  return FRaster;
}

TBitmap TJPEGImage::TakeDecodedRaster() {
  DecodedRaster();
  TBitmap raster = std::move(FRaster);
  FRaster = TBitmap();
  FHasRaster = false;
  return raster;
}

void TJPEGImage::AssignRaster(TBitmap raster) {
  DropContent();
  FRaster = std::move(raster);
  FHasRaster = true;
}

void TJPEGImage::CheckEncodableSize(int width, int height) {
  if (width > MaxJPEGDimension || height > MaxJPEGDimension) RaiseJPEGError(JERR_IMAGE_TOO_BIG);
}

void TJPEGImage::Encode() {
  FBytes = std::make_shared<const std::vector<unsigned char>>();
  if (!FHasRaster || FRaster.Empty()) return;
  const int width = FRaster.Width();
  const int height = FRaster.Height();
  FStoredWidth = width;
  FStoredHeight = height;
  CheckEncodableSize(width, height);
  if (Progressive) EnsureMemoryAvailable(ProgressiveEncodeBytes(width, height));

  std::vector<uint8_t> convertedRow;
  TRGB palette[256];
  const bool indexed = FRaster.PixelFormat() == TPixelFormat::pf8bit;
  if (indexed) {
    try {
      convertedRow.resize(static_cast<size_t>(width) * 3);
    } catch (const std::bad_alloc&) {
      throw EStreamError(_("Out of memory while expanding memory stream"));
    }
    FullPalette(FRaster.Palette(), palette);
  }
  // A first guess near the size of a quality-90 picture; the store doubles from there.
  TJPEGRowWriter writer(width, height, Quality, Progressive, ICCProfile,
                        static_cast<size_t>(width) * static_cast<size_t>(height) / 2 + 16384);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = FRaster.ScanLine(y);
    if (!indexed) {
      writer.WriteRow(in);
      continue;
    }
    uint8_t* out = convertedRow.data();
    for (int x = 0; x < width; ++x, out += 3) {
      const TRGB colour = palette[in[x]];
      out[0] = colour.R;
      out[1] = colour.G;
      out[2] = colour.B;
    }
    writer.WriteRow(convertedRow.data());
  }
  FBytes = std::make_shared<const std::vector<unsigned char>>(writer.Finish());
}

void TJPEGImage::SaveFile(const std::string& path, const TFileIdentity* expected) {
  if (!FBytes) Encode();
  if (FBytes->empty()) throw EInvalidGraphic(Format(_("Cannot save an empty picture to file \"%s\""), path.c_str()));
  ReplaceFileContents(path, FBytes->data(), FBytes->size(), expected);
}

// --- Row reader -------------------------------------------------------------------

struct TJPEGRowReader::TState {
  TDecompressor Decompressor;
  THeaderFacts Facts;
  std::vector<TRGB> Palette;
  std::vector<uint8_t> Scratch;  // the row that a pass without skipping decodes into
  bool Started = false;
};

TJPEGRowReader::TJPEGRowReader(const TJPEGImage& image) : F(std::make_unique<TState>()), FBytes(image.FBytes) {
  // An empty store is refused by the source manager itself: "JPEG error #42".
  const std::vector<unsigned char>& bytes = image.EncodedBytes();
  if (!ReadHeaderGuarded(F->Decompressor, bytes.data(), bytes.size(), false, &F->Facts)) {
    RaiseCodecError(F->Decompressor.Error);
  }
  // This libjpeg decodes arithmetic coding, but the failure the program documents is
  // "not supported"; libjpeg's own code for that is JERR_ARITH_NOTIMPL.
  if (F->Facts.Arithmetic) RaiseJPEGError(JERR_ARITH_NOTIMPL);
  if (F->Facts.Components != 1 && F->Facts.Components != 3) {
    throw EJPEG(Format(_("Unsupported JPEG colour format: %d colour components (only 1 or 3 can be read)"),
                       F->Facts.Components));
  }
  SetDecodeParameters(F->Decompressor.Info);
}

TJPEGRowReader::~TJPEGRowReader() = default;

int TJPEGRowReader::Width() const { return F->Facts.Width; }
int TJPEGRowReader::Height() const { return F->Facts.Height; }
TPixelFormat TJPEGRowReader::PixelFormat() const {
  return F->Facts.Components == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
}
uint64_t TJPEGRowReader::WorkBytes() const { return F->Facts.CoefficientBytes + F->Facts.RowBufferBytes; }
const std::vector<TRGB>& TJPEGRowReader::Palette() const { return F->Palette; }
int TJPEGRowReader::NextRow() const { return static_cast<int>(F->Decompressor.Info.output_scanline); }
bool TJPEGRowReader::CanSkip() const { return !F->Decompressor.Info.quantize_colors; }

void TJPEGRowReader::Start() {
  TPaletteOut palette;
  if (!StartDecompressGuarded(F->Decompressor, &palette)) RaiseCodecError(F->Decompressor.Error);
  F->Palette.assign(palette.Colours, palette.Colours + palette.Count);
  F->Started = true;
}

void TJPEGRowReader::ReadRow(uint8_t* row) {
  // Past the last row libjpeg would only warn and leave row as it was.
  if (!F->Started || NextRow() >= Height()) throw EInvalidGraphic(_("No picture row left to decode"));
  if (!ReadRowGuarded(F->Decompressor, row)) RaiseCodecError(F->Decompressor.Error);
}

void TJPEGRowReader::PassRows(int count) {
  const int left = Height() - NextRow();
  count = std::min(count, left);
  if (count <= 0) return;
  if (CanSkip()) {
    if (!SkipRowsGuarded(F->Decompressor, static_cast<JDIMENSION>(count))) RaiseCodecError(F->Decompressor.Error);
    return;
  }
  if (F->Scratch.empty()) {
    F->Scratch.resize(static_cast<size_t>(Width()) * (PixelFormat() == TPixelFormat::pf8bit ? 1 : 3));
  }
  for (int i = 0; i < count; ++i) ReadRow(F->Scratch.data());
}

void TJPEGRowReader::Finish() {
  PassRows(Height() - NextRow());
  if (!FinishDecompressGuarded(F->Decompressor)) RaiseCodecError(F->Decompressor.Error);
}

// --- Row writer -------------------------------------------------------------------

struct TJPEGRowWriter::TState {
  explicit TState(std::vector<unsigned char>& output) : Compressor(output) {}
  TCompressor Compressor;
};

TJPEGRowWriter::TJPEGRowWriter(int width, int height, int quality, bool progressive,
                               const std::vector<unsigned char>& iccProfile, size_t firstGuess)
    : FOutput() {
  try {
    FOutput.resize(std::max<size_t>(firstGuess, 4096));  // doubling starts from something
  } catch (const std::bad_alloc&) {
    throw EStreamError(_("Out of memory while expanding memory stream"));
  }
  F = std::make_unique<TState>(FOutput);
  const TCompressJob job{width, height, std::clamp(quality, 1, 100), progressive, &iccProfile};
  if (!StartCompressGuarded(F->Compressor, &job)) RaiseCodecError(F->Compressor.Error);
}

TJPEGRowWriter::~TJPEGRowWriter() = default;

uint64_t TJPEGRowWriter::WorkBytes(int width, int height, bool progressive) {
  // Colour conversion and downsampling keep a group of full-width rows per component.
  const uint64_t rows = static_cast<uint64_t>(width) * 3 * DCTSIZE * 2 * 3;
  return rows + (progressive ? ProgressiveEncodeBytes(width, height) : 0);
}

void TJPEGRowWriter::WriteRow(const uint8_t* rgb) {
  // libjpeg only reads the rows it is given.
  if (!WriteRowGuarded(F->Compressor, const_cast<JSAMPROW>(rgb))) RaiseCodecError(F->Compressor.Error);
}

std::vector<unsigned char> TJPEGRowWriter::Finish() {
  if (!FinishCompressGuarded(F->Compressor)) RaiseCodecError(F->Compressor.Error);
  return std::move(FOutput);
}
