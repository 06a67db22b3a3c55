// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WholePicture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "Pictures.h"
#include "TextStamp.h"

namespace {
// The picture decoded whole, as stored, and the facts the operations carry over.
struct TWholePicture {
  TBitmap Raster;
  // Only the caption hands this on to its encoder; the resize writes baseline whatever the source
  // was.
  bool Progressive = false;
  TBytes RGBProfile;  // the embedded profile when it describes RGB data
  int Orientation = 1;
};

// The orientation tag's value (SHORT, either byte order) in an APP1 "Exif" payload; 1
// when absent or outside 1 to 8.
int OracleOrientation(const unsigned char* data, size_t length) {
  // Six bytes of Exif signature plus the eight-byte TIFF header make 14, so the byte order mark
  // and the directory offset can be read without further checks.
  if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = data + 6;
  const size_t size = length - 6;
  const bool big = tiff[0] == 'M';
  auto u16 = [&](size_t at) { return big ? tiff[at] << 8 | tiff[at + 1] : tiff[at + 1] << 8 | tiff[at]; };
  auto u32 = [&](size_t at) {
    return big ? static_cast<size_t>(u16(at)) << 16 | u16(at + 2) : static_cast<size_t>(u16(at + 2)) << 16 | u16(at);
  };
  // Offsets in the payload count from the TIFF header, not from the start of the segment, which is
  // why everything below indexes from tiff.
  const size_t directory = u32(4);
  if (directory + 2 > size) return 1;
  const int entries = u16(directory);
  for (int i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + static_cast<size_t>(i) * 12;
    if (entry + 12 > size) return 1;
    // Tag 0x0112 counts only with type 3 (SHORT); an entry of another type is passed over and the
    // search goes on.
    if (u16(entry) != 0x0112 || u16(entry + 2) != 3) continue;
    // A SHORT sits in the first two bytes of the entry's four-byte value field, so big-endian 00
    // 06 00 00 reads as 6.
    const int value = u16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

TWholePicture DecodeWhole(const TBytes& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  // Silences warnings and trace output. Fatal errors still reach libjpeg's standard handler, which
  // ends the process, so there is no failure result to check.
  error.emit_message = [](j_common_ptr, int) {};
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // Must come before the header is read, because libjpeg discards application markers nobody asked
  // to keep. APP1 holds the Exif data and APP2 the ICC profile chunks; 0xFFFF keeps them at full
  // length.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  TWholePicture whole;
  whole.Progressive = jpeg_has_multiple_scans(&info);
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      whole.Orientation = OracleOrientation(m->data, m->data_length);
      break;
    }
  }
  JOCTET* profile = nullptr;
  unsigned int profileLength = 0;
  if (jpeg_read_icc_profile(&info, &profile, &profileLength)) {
    // Bytes 16 to 19 of an ICC header name the colour space of the data. A profile for anything
    // but RGB leaves RGBProfile empty.
    if (profileLength >= 20 && std::memcmp(profile + 16, "RGB ", 4) == 0) {
      whole.RGBProfile.assign(profile, profile + profileLength);
    }
    std::free(profile);
  }
  // Reading the header resets the decoding parameters to defaults, and starting decompression
  // fixes them, so these settings have to stand between the two calls.
  info.dct_method = JDCT_FLOAT;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = TRUE;
  const bool grey = info.num_components == 1;
  if (grey) {
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = 236;
  }
  jpeg_start_decompress(&info);
  // The output size and, for grey, the colour map are known only once decompression has started.
  whole.Raster.Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                        grey ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
  if (grey) {
    std::vector<TRGB> palette;
    for (int i = 0; i < info.actual_number_of_colors; ++i) {
      const uint8_t g = info.colormap[0][i];
      palette.push_back(TRGB{g, g, g});
    }
    whole.Raster.SetPalette(palette);
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = whole.Raster.MutableScanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return whole;
}

// The raster as shown under an EXIF orientation (same pixel format and palette).
TBitmap Shown(const TBitmap& stored, int orientation) {
  const int w = stored.Width(), h = stored.Height();
  // Orientations 5 to 8 exchange the axes, so width and height trade places.
  const bool swapped = orientation >= 5;
  TBitmap shown;
  shown.Allocate(swapped ? h : w, swapped ? w : h, stored.PixelFormat());
  shown.SetPalette(stored.Palette());
  const int bytes = stored.BytesPerPixel();
  for (int y = 0; y < shown.Height(); ++y) {
    for (int x = 0; x < shown.Width(); ++x) {
      // Maps backwards, from the shown pixel to the stored one. With orientation 6 and a 4x3
      // raster, shown is 3x4 and its pixel (0, 0) comes from stored (0, 2), the bottom left
      // corner: a quarter turn clockwise.
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
      }
      std::memcpy(shown.MutableScanLine(y) + static_cast<size_t>(x) * bytes,
                  stored.ScanLine(sy) + static_cast<size_t>(sx) * bytes, static_cast<size_t>(bytes));
    }
  }
  return shown;
}

}  // namespace


void DrawStretched(TBitmap& target, const TBitmap& source, const TRect& rect) {
  const int64_t rectWidth = static_cast<int64_t>(rect.Right) - rect.Left;
  const int64_t rectHeight = static_cast<int64_t>(rect.Bottom) - rect.Top;
  if (source.Empty() || target.Empty() || rectWidth <= 0 || rectHeight <= 0) return;
  const int left = std::max(rect.Left, 0), right = std::min(rect.Right, target.Width());
  const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, target.Height());
  for (int y = top; y < bottom; ++y) {
    uint8_t* out = target.MutableScanLine(y) + static_cast<size_t>(std::max(left, 0)) * 3;
    // Measured from the unclipped top, so clipping doesn't shift the sampling: with Top -2, a rect
    // height of 6 and 3 source rows, y = 0 takes row 2 * 3 / 6 = 1. The 64-bit product can't
    // overflow, and the result stays below the source height.
    const int sourceRow = static_cast<int>((static_cast<int64_t>(y) - rect.Top) * source.Height() / rectHeight);
    for (int x = left; x < right; ++x, out += 3) {
      const int sourceColumn = static_cast<int>((static_cast<int64_t>(x) - rect.Left) * source.Width() / rectWidth);
      const TRGB c = source.Pixel(sourceColumn, sourceRow);
      out[0] = c.R, out[1] = c.G, out[2] = c.B;
    }
  }
}


std::string LayoutName(const TLayout& layout) {
  std::string name;
  for (const auto& [h, v] : layout) name += (name.empty() ? "" : "_") + std::to_string(h) + "x" + std::to_string(v);
  return name;
}

std::vector<TLayout> AcceptedColourLayouts() {
  std::vector<TLayout> layouts;
  // The six factors are the base-4 digits of code, each plus one, hence 4 to the 6th combinations.
  // Code 5 gives 2x2_1x1_1x1.
  for (int code = 0; code < 4096; ++code) {
    TLayout layout(3);
    int blocks = 0, maxH = 0, maxV = 0, rest = code;
    for (auto& [h, v] : layout) {
      h = rest % 4 + 1, rest /= 4;
      v = rest % 4 + 1, rest /= 4;
      blocks += h * v;
      maxH = std::max(maxH, h), maxV = std::max(maxV, v);
    }
    // Needs the final maxima, so it can't be tested inside the loop above. 3x1_2x1_1x1 fails
    // because 3 % 2 is not 0.
    const bool whole = std::all_of(layout.begin(), layout.end(),
                                   [&](const auto& s) { return maxH % s.first == 0 && maxV % s.second == 0; });
    if (blocks <= 10 && whole) layouts.push_back(layout);
  }
  return layouts;
}

TBytes EncodeAsTheOperations(const TBitmap& raster, int quality, bool progressive, const TBytes& iccProfile) {
  TFixtureOptions options;
  options.Quality = quality;
  options.Progressive = progressive;
  options.FloatDCT = true;
  options.ICCProfile = iccProfile;
  // Holds raster by reference, which is enough because the encoding finishes before this function
  // returns.
  options.Pattern = [&raster](int x, int y) { return raster.Pixel(x, y); };
  return EncodeFixture(raster.Width(), raster.Height(), options);
}

TBytes WholePictureResize(const TBytes& file, int width, int height) {
  const TWholePicture whole = DecodeWhole(file);
  const TBitmap shown = Shown(whole.Raster, whole.Orientation);
  // Decided on the turned picture, not the stored one: 800 x 600 becomes 600 x 800 for a portrait,
  // while a square keeps the order given.
  if (shown.Height() > shown.Width()) std::swap(width, height);
  TBitmap target;
  target.SetSize(width, height);
  DrawStretched(target, shown, TRect{0, 0, width, height});
  return EncodeAsTheOperations(target, 60, false, whole.RGBProfile);
}

TBytes WholePictureCaption(const TBytes& file, const std::string& text, int fontSize, int dotsPerInch) {
  const TWholePicture whole = DecodeWhole(file);
  TBitmap shown = Shown(whole.Raster, whole.Orientation);
  // Stamped after turning, so the position and the text's direction refer to the picture as shown.
  StampText(shown, 5, 5, text, "Terminal", fontSize, dotsPerInch, RGBWhite, RGBBlack);
  return EncodeAsTheOperations(shown, 90, whole.Progressive, whole.RGBProfile);
}

