#include "JPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <new>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

#include "FileUtils.h"
#include "MemoryBudget.h"
#include "SysUtils.h"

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

[[noreturn]] void RaiseJPEGError(int code) { throw EJPEG("JPEG error #" + IntToStr(code)); }

[[noreturn]] void RaiseCodecError(const TErrorManager& error) {
  if (error.StreamFull) throw EStreamError("Out of memory while expanding memory stream");
  if (error.Code == JERR_OUT_OF_MEMORY) throw EOutOfMemory(SOutOfMemory);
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
};

void CollectFacts(const jpeg_decompress_struct& info, THeaderFacts& facts) {
  facts.Width = static_cast<int>(info.image_width);
  facts.Height = static_cast<int>(info.image_height);
  facts.Components = info.num_components;
  facts.Greyscale = info.jpeg_color_space == JCS_GRAYSCALE;
  facts.MultipleScans = jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info));
  facts.Arithmetic = info.arith_code;
  facts.CoefficientBytes = 0;
  if (!facts.MultipleScans) return;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    const uint64_t columns = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
    const uint64_t rows = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
    facts.CoefficientBytes += columns * rows * sizeof(JBLOCK);
  }
}

bool ReadHeaderGuarded(TDecompressor& d, const unsigned char* data, size_t size, THeaderFacts* facts) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_mem_src(&d.Info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d.Info, TRUE);
  CollectFacts(d.Info, *facts);
  return true;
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

bool DecodeRowsGuarded(TDecompressor& d, uint8_t* pixels, size_t rowBytes, TPaletteOut* palette) {
  if (setjmp(d.Error.Jump)) return false;
  jpeg_start_decompress(&d.Info);
  if (d.Info.quantize_colors) {
    palette->Count = std::min(d.Info.actual_number_of_colors, 256);
    for (int i = 0; i < palette->Count; ++i) {
      const uint8_t grey = d.Info.colormap[0][i];
      palette->Colours[i] = TRGB{grey, grey, grey};
    }
  }
  JSAMPROW rows[16];
  while (d.Info.output_scanline < d.Info.output_height) {
    const JDIMENSION first = d.Info.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(16, d.Info.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + static_cast<size_t>(first + i) * rowBytes;
    jpeg_read_scanlines(&d.Info, rows, count);
  }
  jpeg_finish_decompress(&d.Info);
  return true;
}

struct TEncodeJob {
  const TBitmap* Raster;
  int Quality;
  bool Progressive;
  uint8_t* ConvertedRow;         // one RGB row for an indexed raster, else null
  const TRGB* Palette;           // 256 entries for an indexed raster
};

bool CompressGuarded(TCompressor& c, const TEncodeJob* job) {
  if (setjmp(c.Error.Jump)) return false;
  jpeg_compress_struct& info = c.Info;
  info.image_width = static_cast<JDIMENSION>(job->Raster->Width());
  info.image_height = static_cast<JDIMENSION>(job->Raster->Height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, job->Quality, TRUE);
  info.dct_method = JDCT_FLOAT;  // jpeg_set_defaults picks the integer one
  if (job->Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    JSAMPROW row;
    if (job->ConvertedRow) {
      const uint8_t* in = job->Raster->ScanLine(y);
      uint8_t* out = job->ConvertedRow;
      for (int x = 0; x < job->Raster->Width(); ++x, out += 3) {
        const TRGB colour = job->Palette[in[x]];
        out[0] = colour.R;
        out[1] = colour.G;
        out[2] = colour.B;
      }
      row = job->ConvertedRow;
    } else {
      // libjpeg only reads the rows it is given.
      row = const_cast<JSAMPROW>(job->Raster->ScanLine(y));
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

// Progressive encoding keeps every coefficient of the picture: 4:2:0 gives six blocks
// of 64 coefficients per 16 x 16 pixels.
uint64_t ProgressiveEncodeBytes(int width, int height) {
  const uint64_t macroblocks = (static_cast<uint64_t>(width) + 15) / 16 * ((static_cast<uint64_t>(height) + 15) / 16);
  return macroblocks * 6 * sizeof(JBLOCK);
}

}  // namespace

void TJPEGImage::DropContent() {
  FBytes.reset();
  FRaster = TBitmap();
  FHasRaster = false;
  FStoredWidth = FStoredHeight = 0;
  FStoredGreyscale = false;
}

const std::vector<unsigned char>& TJPEGImage::EncodedBytes() const {
  static const std::vector<unsigned char> none;
  return FBytes ? *FBytes : none;
}

void TJPEGImage::LoadFile(const std::string& path) {
  DropContent();
  auto bytes = std::make_shared<const std::vector<unsigned char>>(ReadFileBytes(path));
  FBytes = bytes;
  if (bytes->empty()) return;

  TDecompressor decompressor;
  THeaderFacts facts;
  if (!ReadHeaderGuarded(decompressor, bytes->data(), bytes->size(), &facts)) RaiseCodecError(decompressor.Error);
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
  Progressive = source.Progressive;
}

int TJPEGImage::Width() const { return FHasRaster ? FRaster.Width() : FStoredWidth; }
int TJPEGImage::Height() const { return FHasRaster ? FRaster.Height() : FStoredHeight; }

const TBitmap& TJPEGImage::DecodedRaster() {
  if (FHasRaster) return FRaster;

  TDecompressor decompressor;
  THeaderFacts facts;
  // An empty store is refused by the source manager itself: "JPEG error #42".
  const std::vector<unsigned char>& bytes = EncodedBytes();
  if (!ReadHeaderGuarded(decompressor, bytes.data(), bytes.size(), &facts)) RaiseCodecError(decompressor.Error);
  // This libjpeg decodes arithmetic coding, but the failure the program documents is
  // "not supported"; libjpeg's own code for that is JERR_ARITH_NOTIMPL.
  if (facts.Arithmetic) RaiseJPEGError(JERR_ARITH_NOTIMPL);
  if (facts.Components != 1 && facts.Components != 3) {
    throw EJPEG("Unsupported JPEG colour format: " + IntToStr(facts.Components) +
                " colour components (only 1 or 3 can be read)");
  }
  const TPixelFormat format = facts.Components == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
  const uint64_t rasterBytes =
      static_cast<uint64_t>(facts.Width) * static_cast<uint64_t>(facts.Height) * (facts.Components == 1 ? 1 : 3);
  EnsureMemoryAvailable(rasterBytes + facts.CoefficientBytes);
  SetDecodeParameters(decompressor.Info);

  TBitmap raster;
  raster.Allocate(facts.Width, facts.Height, format);
  TPaletteOut palette;
  if (!DecodeRowsGuarded(decompressor, raster.MutablePixels(), raster.RowBytes(), &palette)) {
    RaiseCodecError(decompressor.Error);
  }
  if (format == TPixelFormat::pf8bit) raster.SetPalette(std::vector<TRGB>(palette.Colours, palette.Colours + palette.Count));
  FRaster = std::move(raster);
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

  std::vector<unsigned char> output;
  std::vector<uint8_t> convertedRow;
  TRGB palette[256];
  TEncodeJob job{&FRaster, std::clamp(Quality, 1, 100), Progressive, nullptr, palette};
  try {
    // A first guess near the size of a quality-90 picture; the store doubles from there.
    output.resize(static_cast<size_t>(width) * static_cast<size_t>(height) / 2 + 16384);
    if (FRaster.PixelFormat() == TPixelFormat::pf8bit) {
      convertedRow.resize(static_cast<size_t>(width) * 3);
      job.ConvertedRow = convertedRow.data();
      for (size_t i = 0; i < 256; ++i) palette[i] = i < FRaster.Palette().size() ? FRaster.Palette()[i] : RGBBlack;
    }
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }

  TCompressor compressor(output);
  if (!CompressGuarded(compressor, &job)) RaiseCodecError(compressor.Error);
  FBytes = std::make_shared<const std::vector<unsigned char>>(std::move(output));
}

void TJPEGImage::SaveFile(const std::string& path) {
  if (!FBytes) Encode();
  if (FBytes->empty()) throw EInvalidGraphic("Cannot save an empty picture to file \"" + path + "\"");
  ReplaceFileContents(path, FBytes->data(), FBytes->size());
}
