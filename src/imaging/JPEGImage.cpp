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

#include "BlockCodec.h"
#include "ExifOrientation.h"
#include "FileUtils.h"
#include "SafeWrite.h"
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

void RefuseEmptyPicture(const std::vector<unsigned char>* bytes, const std::string& path) {
  if (!bytes || bytes->empty()) {
    throw EInvalidGraphic(Format(_("Cannot save an empty picture to file \"%s\""), path.c_str()));
  }
}

void TJPEGImage::SaveFile(const std::string& path, const TFileIdentity* expected) {
  if (!FBytes) Encode();
  RefuseEmptyPicture(FBytes.get(), path);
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

// --- Blocks repainted in place ------------------------------------------------------

namespace {

// The first frame header's marker and sample precision, by walking the segments before
// it; false when there is none.
bool FrameKind(const std::vector<unsigned char>& bytes, int& marker, int& precision) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  size_t i = 2;
  while (i + 4 < bytes.size()) {
    if (bytes[i] != 0xFF) return false;
    const int code = bytes[i + 1];
    if (code == 0xFF) {  // fill bytes
      ++i;
      continue;
    }
    const size_t length = static_cast<size_t>(bytes[i + 2]) << 8 | bytes[i + 3];
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (frame) {
      if (i + 4 >= bytes.size()) return false;
      marker = code;
      precision = bytes[i + 4];
      return true;
    }
    if (code == 0xDA || length < 2) return false;
    i += 2 + length;
  }
  return false;
}

// The layout that RepaintBlocks walks, read from a header.
struct TBlockLayout {
  int Components = 0;
  int MaxH = 1, MaxV = 1;
  int H[MAX_COMPONENTS] = {}, V[MAX_COMPONENTS] = {};
  int Width = 0, Height = 0;
};

bool ReadLayoutGuarded(TDecompressor& d, const unsigned char* data, size_t size, TBlockLayout* layout,
                       bool* supportedColours) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_mem_src(&d.Info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d.Info, TRUE);
  const jpeg_decompress_struct& info = d.Info;
  *supportedColours = (info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr) ||
                      (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE);
  layout->Components = info.num_components;
  layout->MaxH = info.max_h_samp_factor;
  layout->MaxV = info.max_v_samp_factor;
  layout->Width = static_cast<int>(info.image_width);
  layout->Height = static_cast<int>(info.image_height);
  for (int i = 0; i < info.num_components && i < MAX_COMPONENTS; ++i) {
    layout->H[i] = info.comp_info[i].h_samp_factor;
    layout->V[i] = info.comp_info[i].v_samp_factor;
  }
  return true;
}

bool ReadCoefficientsGuarded(TDecompressor& d, const unsigned char* data, size_t size, jvirt_barray_ptr** arrays) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_mem_src(&d.Info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d.Info, TRUE);
  *arrays = jpeg_read_coefficients(&d.Info);
  return true;
}

bool AccessBlocksGuarded(TDecompressor& d, jvirt_barray_ptr array, JDIMENSION row, JBLOCKARRAY* blocks) {
  if (setjmp(d.Error.Jump)) return false;
  *blocks = (*d.Info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d.Info), array, row, 1, TRUE);
  return true;
}

bool SameHuffmanTable(const JHUFF_TBL* a, const JHUFF_TBL* b) {
  if (!a) return true;  // not used by the source
  if (!b) return false;
  int count = 0;
  for (int i = 1; i <= 16; ++i) count += a->bits[i];
  return std::memcmp(a->bits, b->bits, sizeof a->bits) == 0 &&
         std::memcmp(a->huffval, b->huffval, static_cast<size_t>(std::min(count, 256))) == 0;
}

// Whether the source's Huffman tables are those jpeg_set_defaults gave the compressor.
bool StandardHuffmanTables(const jpeg_decompress_struct& source, const jpeg_compress_struct& defaults) {
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if (!SameHuffmanTable(source.dc_huff_tbl_ptrs[i], defaults.dc_huff_tbl_ptrs[i]) ||
        !SameHuffmanTable(source.ac_huff_tbl_ptrs[i], defaults.ac_huff_tbl_ptrs[i])) {
      return false;
    }
  }
  return true;
}

struct TRepaintWrite {
  jvirt_barray_ptr* Arrays;
  const TRepaintMarkers* Markers;
};

// The source's parameters, then its coefficients with the markers given.
bool WriteCoefficientsGuarded(TCompressor& c, jpeg_decompress_struct* source, const TRepaintWrite* write) {
  if (setjmp(c.Error.Jump)) return false;
  jpeg_compress_struct& info = c.Info;
  jpeg_copy_critical_parameters(source, &info);
  info.arith_code = source->arith_code;
  info.restart_interval = source->restart_interval;
  info.restart_in_rows = 0;
  // A source coded with the standard Huffman tables (most cameras) is coded with them
  // again, which costs one pass less; one with tables of its own gets tables made for
  // it, so that the file keeps its size.
  info.optimize_coding = !source->arith_code && !StandardHuffmanTables(*source, info);
  if (jpeg_has_multiple_scans(source)) jpeg_simple_progression(&info);
  info.write_JFIF_header = source->saw_JFIF_marker;
  if (source->saw_JFIF_marker) {
    info.JFIF_major_version = source->JFIF_major_version;
    info.JFIF_minor_version = source->JFIF_minor_version;
    info.density_unit = source->density_unit;
    info.X_density = source->X_density;
    info.Y_density = source->Y_density;
  }
  info.write_Adobe_marker = FALSE;
  jpeg_write_coefficients(&info, write->Arrays);
  const std::vector<unsigned char>& exif = write->Markers->ExifPayload;
  if (!exif.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
  const std::vector<unsigned char>& profile = write->Markers->ICCProfile;
  if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned int>(profile.size()));
  jpeg_finish_compress(&info);
  return true;
}

// One component's share of the patch: its blocks' samples, row-major.
struct TPlane {
  int H = 1, V = 1;            // pixels per sample across and down
  int Width = 0, Height = 0;   // in samples
  std::vector<uint8_t> Samples;
  uint8_t At(int x, int y) const { return Samples[static_cast<size_t>(y / V) * Width + static_cast<size_t>(x / H)]; }
};

}  // namespace

TBlockRefusal BlockRepaintRefusal(const std::vector<unsigned char>& bytes) {
  int marker = 0, precision = 0;
  if (!FrameKind(bytes, marker, precision)) return TBlockRefusal::Unreadable;
  // SOF3, 7, 11 and 15 are lossless; 5 to 7 and 13 to 15 hierarchical.
  const int kind = marker - 0xC0;
  if (kind == 3 || (kind >= 5 && kind <= 7) || kind >= 13) return TBlockRefusal::LosslessCoding;
  if (precision != 8) return TBlockRefusal::Precision;
  TDecompressor decompressor;
  TBlockLayout layout;
  bool supportedColours = false;
  if (!ReadLayoutGuarded(decompressor, bytes.data(), bytes.size(), &layout, &supportedColours)) {
    return TBlockRefusal::Unreadable;
  }
  if (!supportedColours) return TBlockRefusal::Colours;
  for (int i = 0; i < layout.Components; ++i) {
    if (layout.MaxH % layout.H[i] != 0 || layout.MaxV % layout.V[i] != 0) return TBlockRefusal::Sampling;
  }
  return TBlockRefusal::None;
}

uint64_t RepaintWorkBytes(const TJPEGHeader& header) {
  // At most three components at full resolution, rounded up to MCUs of 32 pixels.
  const uint64_t width = (static_cast<uint64_t>(header.StoredWidth) + 31) / 32 * 32;
  const uint64_t height = (static_cast<uint64_t>(header.StoredHeight) + 31) / 32 * 32;
  return width * height / 64 * sizeof(JBLOCK) * (header.Greyscale ? 1 : 3);
}

std::vector<unsigned char> RepaintBlocks(const TJPEGImage& image, const TPixelRect& area, const TPatchPainter& paint,
                                         const TRepaintMarkers& markers) {
  const std::vector<unsigned char>& bytes = image.EncodedBytes();
  EnsureMemoryAvailable(RepaintWorkBytes(image.Header()) + bytes.size());
  TDecompressor source;
  jvirt_barray_ptr* arrays = nullptr;
  if (!ReadCoefficientsGuarded(source, bytes.data(), bytes.size(), &arrays)) RaiseCodecError(source.Error);
  const jpeg_decompress_struct& info = source.Info;
  const int components = info.num_components;
  const int mcuWidth = info.max_h_samp_factor * DCTSIZE, mcuHeight = info.max_v_samp_factor * DCTSIZE;
  const int width = static_cast<int>(info.image_width), height = static_cast<int>(info.image_height);

  // The MCUs the area touches, in whole MCUs.
  const int left = std::clamp(area.Left, 0, width), right = std::clamp(area.Right, 0, width);
  const int top = std::clamp(area.Top, 0, height), bottom = std::clamp(area.Bottom, 0, height);
  if (left < right && top < bottom) {
    const TPixelRect where{left / mcuWidth * mcuWidth, top / mcuHeight * mcuHeight,
                           (right + mcuWidth - 1) / mcuWidth * mcuWidth, (bottom + mcuHeight - 1) / mcuHeight * mcuHeight};
    const int patchWidth = where.Right - where.Left, patchHeight = where.Bottom - where.Top;
    std::vector<TPlane> planes(static_cast<size_t>(components));
    for (int c = 0; c < components; ++c) {
      const jpeg_component_info& component = info.comp_info[c];
      TPlane& plane = planes[static_cast<size_t>(c)];
      plane.H = info.max_h_samp_factor / component.h_samp_factor;
      plane.V = info.max_v_samp_factor / component.v_samp_factor;
      plane.Width = patchWidth / plane.H;
      plane.Height = patchHeight / plane.V;
      plane.Samples.assign(static_cast<size_t>(plane.Width) * plane.Height, 0);
    }
    // Decoded: each block to its samples, then every pixel from its samples (chroma
    // repeated, so that the pixels nothing paints average back to the same samples).
    auto eachBlock = [&](int c, const std::function<void(JBLOCKROW block, int blockX, int blockY)>& visit) {
      const TPlane& plane = planes[static_cast<size_t>(c)];
      const int firstRow = where.Top / plane.V / DCTSIZE, rows = plane.Height / DCTSIZE;
      const int firstColumn = where.Left / plane.H / DCTSIZE, columns = plane.Width / DCTSIZE;
      for (int row = 0; row < rows; ++row) {
        JBLOCKARRAY blocks = nullptr;
        if (!AccessBlocksGuarded(source, arrays[c], static_cast<JDIMENSION>(firstRow + row), &blocks)) {
          RaiseCodecError(source.Error);
        }
        for (int column = 0; column < columns; ++column) visit(blocks[0] + firstColumn + column, column, row);
      }
    };
    uint8_t samples[DCTSIZE2];
    for (int c = 0; c < components; ++c) {
      TPlane& plane = planes[static_cast<size_t>(c)];
      const uint16_t* table = info.comp_info[c].quant_table->quantval;
      eachBlock(c, [&](JBLOCKROW block, int blockX, int blockY) {
        InverseBlock(block[0], table, samples);
        for (int y = 0; y < DCTSIZE; ++y) {
          std::memcpy(&plane.Samples[static_cast<size_t>(blockY * DCTSIZE + y) * plane.Width + blockX * DCTSIZE],
                      samples + y * DCTSIZE, DCTSIZE);
        }
      });
    }
    TBitmap patch;
    patch.Allocate(patchWidth, patchHeight, TPixelFormat::pf24bit);
    for (int y = 0; y < patchHeight; ++y) {
      uint8_t* out = patch.MutableScanLine(y);
      for (int x = 0; x < patchWidth; ++x, out += 3) {
        if (components == 1) {
          out[0] = out[1] = out[2] = planes[0].At(x, y);
        } else {
          ToRGB(planes[0].At(x, y), planes[1].At(x, y), planes[2].At(x, y), out);
        }
      }
    }
    TBitmap before = patch;
    patch.MutablePixels();  // drawing goes on a copy of its own
    paint(patch, where);

    // A block is encoded again only where a pixel it covers changed.
    std::vector<uint8_t> changed(static_cast<size_t>(patchWidth) * patchHeight);
    bool anyChanged = false;
    for (int y = 0; y < patchHeight; ++y) {
      const uint8_t* a = before.ScanLine(y);
      const uint8_t* b = patch.ScanLine(y);
      for (int x = 0; x < patchWidth; ++x) {
        const bool differs = std::memcmp(a + x * 3, b + x * 3, 3) != 0;
        changed[static_cast<size_t>(y) * patchWidth + x] = differs;
        anyChanged = anyChanged || differs;
      }
    }
    float levels[DCTSIZE2];
    for (int c = 0; anyChanged && c < components; ++c) {
      const TPlane& plane = planes[static_cast<size_t>(c)];
      const uint16_t* table = info.comp_info[c].quant_table->quantval;
      const float share = 1.0f / static_cast<float>(plane.H * plane.V);
      eachBlock(c, [&](JBLOCKROW block, int blockX, int blockY) {
        const int x0 = blockX * DCTSIZE * plane.H, y0 = blockY * DCTSIZE * plane.V;
        const int x1 = x0 + DCTSIZE * plane.H, y1 = y0 + DCTSIZE * plane.V;
        bool touched = false;
        for (int y = y0; y < y1 && !touched; ++y) {
          for (int x = x0; x < x1 && !touched; ++x) touched = changed[static_cast<size_t>(y) * patchWidth + x];
        }
        if (!touched) return;
        for (int sy = 0; sy < DCTSIZE; ++sy) {
          for (int sx = 0; sx < DCTSIZE; ++sx) {
            float sum = 0;
            for (int dy = 0; dy < plane.V; ++dy) {
              const uint8_t* row = patch.ScanLine(y0 + sy * plane.V + dy);
              for (int dx = 0; dx < plane.H; ++dx) {
                const uint8_t* p = row + static_cast<size_t>(x0 + sx * plane.H + dx) * 3;
                if (components == 1) {
                  sum += ToYCbCr(p[0], p[1], p[2]).Y;
                  continue;
                }
                const TYCbCr ycc = ToYCbCr(p[0], p[1], p[2]);
                sum += c == 0 ? ycc.Y : c == 1 ? ycc.Cb : ycc.Cr;
              }
            }
            levels[sy * DCTSIZE + sx] = sum * share;
          }
        }
        ForwardBlock(levels, table, block[0]);
      });
    }
  }

  std::vector<unsigned char> output;
  try {
    output.resize(std::max<size_t>(bytes.size() + bytes.size() / 8 + 65536, 4096));
  } catch (const std::bad_alloc&) {
    throw EStreamError(_(SStreamOutOfMemory));
  }
  TCompressor result(output);
  const TRepaintWrite write{arrays, &markers};
  if (!WriteCoefficientsGuarded(result, &source.Info, &write)) RaiseCodecError(result.Error);
  if (!FinishDecompressGuarded(source)) RaiseCodecError(source.Error);
  return output;
}
