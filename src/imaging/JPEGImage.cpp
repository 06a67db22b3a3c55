// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "JPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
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
  if (error.StreamFull) throw EStreamError(_(SStreamOutOfMemory));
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
  bool SkipExact = false;         // jpeg_skip_scanlines gives the rows that reading would
};

// Whether this libjpeg's jpeg_skip_scanlines (libjpeg-turbo 2.1) leaves every row read
// after a skip as decoding all rows leaves it, decided by the sampling layout and width
// alone (the operations decode at full scale with fancy upsampling; where it is false,
// rows are decoded and dropped instead):
// - The upsampler hands out rows in groups of max_v_samp_factor. Where no component is
//   upsampled with context rows, a skip that starts inside a group advances the group
//   counter but leaves the upsampler inside the old group, so the rows that follow come
//   from the wrong place: exact only when the groups are one row deep (no component is
//   sampled more rows deep than another).
// - Fancy upsampling of a component at half height (h2v2, or h1v2 at full width) needs
//   the rows above and below, across iMCU rows: skipping then reads and drops the rows
//   of a partly skipped iMCU row and jumps only whole iMCU rows, which is exact when the
//   groups are two rows deep. With groups three or four rows deep (a component sampled
//   4 rows deep beside it) it loses its place, and can loop for ever.
// - h2v2 fancy upsampling needs a component more than 2 samples wide; a narrower one gets
//   the plain box filter, without context rows, and the first rule holds.
// - Block smoothing (a progressive file cut short) reads the neighbouring block rows from
//   the whole-picture coefficient buffer, which a skip leaves complete.
// Greyscale files are never skipped (see CanSkip). The table of tests over every layout
// libjpeg accepts holds this to account.
bool SkipGivesDecodedRows(const jpeg_decompress_struct& info) {
  if (info.max_v_samp_factor == 1) return true;
  if (info.max_v_samp_factor != 2) return false;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    const int across = info.max_h_samp_factor / c.h_samp_factor;
    const int down = info.max_v_samp_factor / c.v_samp_factor;
    const uint64_t samples =
        (static_cast<uint64_t>(info.image_width) * c.h_samp_factor + info.max_h_samp_factor - 1) / info.max_h_samp_factor;
    if (down == 2 && (across == 1 || (across == 2 && samples > 2))) return true;
  }
  return false;
}

// The main buffer keeps up to four block rows per component (two iMCU rows of context
// for components sampled two rows deep), the upsampler and the colour converter a group
// of full-width rows more.
uint64_t RowBufferBytes(uint64_t width, uint64_t components) { return width * components * DCTSIZE * 4 * 4; }

// Progressive encoding keeps every coefficient of the picture: 4:2:0 gives six blocks
// of 64 coefficients per 16 x 16 pixels.
uint64_t ProgressiveEncodeBytes(int width, int height) {
  const uint64_t macroblocks = (static_cast<uint64_t>(width) + 15) / 16 * ((static_cast<uint64_t>(height) + 15) / 16);
  return macroblocks * 6 * sizeof(JBLOCK);
}

void CollectFacts(const jpeg_decompress_struct& info, THeaderFacts& facts) {
  facts.Width = static_cast<int>(info.image_width);
  facts.Height = static_cast<int>(info.image_height);
  facts.Components = info.num_components;
  facts.Greyscale = info.jpeg_color_space == JCS_GRAYSCALE;
  facts.MultipleScans = jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info));
  facts.Arithmetic = info.arith_code;
  facts.SkipExact = SkipGivesDecodedRows(info);
  facts.CoefficientBytes = 0;
  facts.RowBufferBytes = RowBufferBytes(info.image_width, static_cast<uint64_t>(info.num_components));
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

// scaleEighths 0: DecodedRaster's decode; 1 to 8: the filtering one at that scale.
void SetDecodeParameters(jpeg_decompress_struct& info, int scaleEighths) {
  info.scale_num = static_cast<unsigned int>(scaleEighths);
  info.scale_denom = 8;
  info.dct_method = JDCT_FLOAT;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = TRUE;
  if (scaleEighths > 0) {
    // The filtering decode: integer DCT (the same result on every processor, where the
    // floating-point one follows the machine's vector unit), plain greys.
    info.dct_method = JDCT_ISLOW;
    return;
  }
  info.scale_num = info.scale_denom = 1;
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

bool CalcOutputDimensionsGuarded(TDecompressor& d) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_calc_output_dimensions(&d.Info);
  return true;
}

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
  TChromaSampling Sampling;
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
  // Luma's factors against the chroma's 1 x 1; jpeg_set_defaults gives 2 x 2.
  if (job->Sampling != TChromaSampling::S420) {
    info.comp_info[0].h_samp_factor = job->Sampling == TChromaSampling::S444 ? 1 : 2;
    info.comp_info[0].v_samp_factor = 1;
  }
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

TJPEGHeader HeaderOf(const THeaderFacts& facts, int orientation) {
  TJPEGHeader header;
  header.StoredWidth = facts.Width;
  header.StoredHeight = facts.Height;
  header.Orientation = orientation;
  header.Greyscale = facts.Greyscale;
  header.Progressive = facts.MultipleScans;
  header.DecodeWorkBytes = facts.CoefficientBytes + facts.RowBufferBytes;
  return header;
}

// The header read straight from a file, only as far as the first scan.
bool ReadFileHeaderGuarded(TDecompressor& d, FILE* file, THeaderFacts* facts, int* orientation) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_stdio_src(&d.Info, file);
  jpeg_save_markers(&d.Info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d.Info, TRUE);
  CollectFacts(d.Info, *facts);
  *orientation = OrientationOf(d.Info);
  return true;
}

struct TFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

TJPEGHeader ReadJPEGHeader(const std::string& path) {
  const std::unique_ptr<FILE, TFileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file) RaiseOpenError(path, errno);
  TDecompressor decompressor;
  THeaderFacts facts;
  int orientation = 1;
  if (!ReadFileHeaderGuarded(decompressor, file.get(), &facts, &orientation)) RaiseCodecError(decompressor.Error);
  return HeaderOf(facts, orientation);
}

TJPEGHeader WrittenJPEGHeader(int width, int height, bool progressive) {
  // The writer's layout: three components, luma sampled 2 x 2 (libjpeg's default).
  THeaderFacts facts;
  facts.Width = width;
  facts.Height = height;
  facts.MultipleScans = progressive;
  facts.RowBufferBytes = RowBufferBytes(static_cast<uint64_t>(width), 3);
  if (progressive) facts.CoefficientBytes = ProgressiveEncodeBytes(width, height);
  return HeaderOf(facts, 1);
}

void TJPEGImage::DropContent() {
  FBytes.reset();
  FRaster = TBitmap();
  FHasRaster = false;
  FHeader = TJPEGHeader();
  FSourceIdentity = TFileIdentity();
}

const std::vector<unsigned char>& TJPEGImage::EncodedBytes() const {
  static const std::vector<unsigned char> none;
  return FBytes ? *FBytes : none;
}

void TJPEGImage::LoadFile(const std::string& path) {
  TFileIdentity identity;
  auto bytes = std::make_shared<const std::vector<unsigned char>>(ReadFileBytes(path, &identity));
  LoadBytes(std::move(bytes), identity);
}

void TJPEGImage::LoadBytes(std::shared_ptr<const std::vector<unsigned char>> content, const TFileIdentity& identity) {
  DropContent();
  FSourceIdentity = identity;
  const std::shared_ptr<const std::vector<unsigned char>> bytes =
      content ? std::move(content) : std::make_shared<const std::vector<unsigned char>>();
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
  FHeader = HeaderOf(facts, OrientationOf(decompressor.Info));
  Progressive = facts.MultipleScans;
}

void TJPEGImage::Assign(const TJPEGImage& source) {
  if (&source == this) return;
  DropContent();
  FBytes = source.FBytes;
  FHeader = source.FHeader;
  FSourceIdentity = source.FSourceIdentity;
  Progressive = source.Progressive;
  ICCProfile = source.ICCProfile;
}

int TJPEGImage::Width() const {
  if (FHasRaster) return FRaster.Width();
  return OrientationSwapsAxes(FHeader.Orientation) ? FHeader.StoredHeight : FHeader.StoredWidth;
}

int TJPEGImage::Height() const {
  if (FHasRaster) return FRaster.Height();
  return OrientationSwapsAxes(FHeader.Orientation) ? FHeader.StoredWidth : FHeader.StoredHeight;
}

const TBitmap& TJPEGImage::DecodedRaster() {
  if (FHasRaster) return FRaster;

  TJPEGRowReader reader(*this);
  const uint64_t rasterBytes = TBitmap::ReservedBytes(reader.Width(), reader.Height(), reader.PixelFormat());
  // Turning makes a second raster before the stored one goes.
  const uint64_t turnedBytes = FHeader.Orientation == 1 ? 0 : rasterBytes;
  EnsureMemoryAvailable(rasterBytes + turnedBytes + reader.WorkBytes());
  TBitmap raster;
  raster.Allocate(reader.Width(), reader.Height(), reader.PixelFormat());
  reader.Start();
  for (int y = 0; y < raster.Height(); ++y) reader.ReadRow(raster.MutableScanLine(y));
  reader.Finish();
  raster.SetPalette(reader.Palette());
  FRaster = OrientRaster(raster, FHeader.Orientation);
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
  CheckEncodableSize(width, height);
  if (Progressive) EnsureMemoryAvailable(ProgressiveEncodeBytes(width, height));

  std::optional<TRowColours> colours;
  try {
    colours.emplace(FRaster.PixelFormat(), FRaster.Palette(), width);
  } catch (const std::bad_alloc&) {
    throw EStreamError(_(SStreamOutOfMemory));
  }
  TJPEGRowWriter writer(width, height, Quality, Progressive, ICCProfile,
                        static_cast<size_t>(TJPEGRowWriter::OutputGuess(width, height)), Sampling);
  for (int y = 0; y < height; ++y) writer.WriteRow(colours->RGB(FRaster.ScanLine(y)));
  FBytes = std::make_shared<const std::vector<unsigned char>>(writer.Finish());
  FHeader = WrittenJPEGHeader(width, height, Progressive);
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
  bool Reduced = false;  // the filtering decode
  int Width = 0, Height = 0;  // of the rows given
};

TJPEGRowReader::TJPEGRowReader(const TJPEGImage& image) : TJPEGRowReader(image, 0) {}

TJPEGRowReader::TJPEGRowReader(const TJPEGImage& image, int scaleEighths)
    : F(std::make_unique<TState>()), FBytes(image.FBytes) {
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
  F->Reduced = scaleEighths > 0;
  SetDecodeParameters(F->Decompressor.Info, scaleEighths);
  if (!CalcOutputDimensionsGuarded(F->Decompressor)) RaiseCodecError(F->Decompressor.Error);
  F->Width = static_cast<int>(F->Decompressor.Info.output_width);
  F->Height = static_cast<int>(F->Decompressor.Info.output_height);
}

TJPEGRowReader::~TJPEGRowReader() = default;

int TJPEGRowReader::Width() const { return F->Width; }
int TJPEGRowReader::Height() const { return F->Height; }
TPixelFormat TJPEGRowReader::PixelFormat() const {
  return F->Facts.Components == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
}
uint64_t TJPEGRowReader::WorkBytes() const { return F->Facts.CoefficientBytes + F->Facts.RowBufferBytes; }
const std::vector<TRGB>& TJPEGRowReader::Palette() const { return F->Palette; }
int TJPEGRowReader::NextRow() const { return static_cast<int>(F->Decompressor.Info.output_scanline); }
bool TJPEGRowReader::CanSkip() const {
  return F->Facts.SkipExact && !F->Reduced && !F->Decompressor.Info.quantize_colors;
}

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
    F->Scratch.resize(static_cast<size_t>(Width()) * TBitmap::BytesPerPixel(PixelFormat()));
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
                               const std::vector<unsigned char>& iccProfile, size_t firstGuess,
                               TChromaSampling sampling)
    : FOutput() {
  try {
    FOutput.resize(std::max<size_t>(firstGuess, 4096));  // doubling starts from something
  } catch (const std::bad_alloc&) {
    throw EStreamError(_(SStreamOutOfMemory));
  }
  F = std::make_unique<TState>(FOutput);
  const TCompressJob job{width, height, std::clamp(quality, 1, 100), progressive, &iccProfile, sampling};
  if (!StartCompressGuarded(F->Compressor, &job)) RaiseCodecError(F->Compressor.Error);
}

TJPEGRowWriter::~TJPEGRowWriter() = default;

uint64_t TJPEGRowWriter::WorkBytes(int width, int height, bool progressive) {
  // Colour conversion and downsampling keep a group of full-width rows per component.
  const uint64_t rows = static_cast<uint64_t>(width) * 3 * DCTSIZE * 2 * 3;
  return rows + (progressive ? ProgressiveEncodeBytes(width, height) : 0);
}

uint64_t TJPEGRowWriter::OutputGuess(int width, int height) {
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) / 2 + 16384;
}

void TJPEGRowWriter::WriteRow(const uint8_t* rgb) {
  // libjpeg only reads the rows it is given.
  if (!WriteRowGuarded(F->Compressor, const_cast<JSAMPROW>(rgb))) RaiseCodecError(F->Compressor.Error);
}

std::vector<unsigned char> TJPEGRowWriter::Finish() {
  if (!FinishCompressGuarded(F->Compressor)) RaiseCodecError(F->Compressor.Error);
  return std::move(FOutput);
}
