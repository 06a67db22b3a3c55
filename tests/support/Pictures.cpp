// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Pictures.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

// exiv2 0.27 hands its images out as std::auto_ptr (Image::AutoPtr), which the
// standard library marks deprecated; its interface offers no other type to take them in.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#include <jpeglib.h>

// Makes JPEG files for tests with libjpeg and reads back their size, quantization table and
// metadata. EncodeFixture asks a pattern function for the colour of each pixel and returns the
// finished file as bytes, which MakePicture writes to disk. WriteMetadata and ReadMetadata work on
// a file that already exists, through exiv2. The default pattern here repeats once a product
// passes 255: red is 255 at x = 85 and wraps to 2 at x = 86.
TRGB GradientPattern(int x, int y) {
  return TRGB{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 2), static_cast<uint8_t>(128)};
}

TFixtureOptions Progressive() {
  TFixtureOptions options;
  options.Progressive = true;
  return options;
}

TFixtureOptions Greyscale(bool progressive) {
  TFixtureOptions options;
  options.Greyscale = true;
  options.Progressive = progressive;
  return options;
}

// Only the low byte of value is stored. The two bytes 0, v form a big-endian SHORT at the start of
// the four-byte value field, the next two pad it, and the last four are a next-directory offset of
// 0, meaning that none follows.
TBytes OrientationExif(int value, unsigned char type) {
  const unsigned char v = static_cast<unsigned char>(value);
  // Big-endian TIFF header; directory at offset 8; entry: tag, type, count 1, value.
  return TBytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                0x01, 0x12, 0, type, 0, 0, 0, 1, 0, v, 0, 0, 0, 0, 0, 0};
}

TBytes EncodeFixture(int width, int height, const TFixtureOptions& options) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the memory and updates buffer and size when compression finishes, so neither
  // is to be used before then.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  int components = 3;
  if (options.Greyscale) {
    components = 1;
    info.in_color_space = JCS_GRAYSCALE;
  } else if (options.Cmyk) {
    components = 4;
    info.in_color_space = JCS_CMYK;
  } else {
    info.in_color_space = JCS_RGB;
  }
  info.input_components = components;
  // The defaults depend on in_color_space, so that has to be set first, and they would overwrite
  // the settings made below if called later.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.Quality, TRUE);
  // The three sampling choices go from general to specific and later ones win: FullChroma sets
  // luma to 1 x 1, LumaH and LumaV replace either factor, and Sampling replaces both for each
  // component it lists. With libjpeg's usual 2 x 2 luma and 1 x 1 chroma, lowering luma to 1 x 1
  // is what gives 4:4:4.
  if (options.FullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (options.LumaH > 0) info.comp_info[0].h_samp_factor = options.LumaH;
  if (options.LumaV > 0) info.comp_info[0].v_samp_factor = options.LumaV;
  for (size_t i = 0; i < options.Sampling.size() && i < static_cast<size_t>(components); ++i) {
    info.comp_info[i].h_samp_factor = options.Sampling[i].first;
    info.comp_info[i].v_samp_factor = options.Sampling[i].second;
  }
  info.restart_in_rows = options.RestartRows;
  if (options.FloatDCT) info.dct_method = JDCT_FLOAT;
  if (options.Progressive) jpeg_simple_progression(&info);
  info.arith_code = options.Arithmetic ? TRUE : FALSE;
  // Parameters must be complete before this call, while extra markers can only be written after it
  // and before the first scanline.
  jpeg_start_compress(&info, TRUE);
  if (options.Exif) {
    // A big-endian TIFF header followed by a directory of no entries. The length passed leaves out
    // the literal's closing NUL, and sizeof is needed because the text holds NULs of its own.
    const char exif[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif), sizeof exif - 1);
  }
  if (!options.ExifPayload.empty()) {
    const TBytes& exif = options.ExifPayload;
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  if (!options.ICCProfile.empty()) {
    jpeg_write_icc_profile(&info, options.ICCProfile.data(), static_cast<unsigned>(options.ICCProfile.size()));
  }
  if (options.Comment) {
    const char comment[] = "a comment";
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), sizeof comment - 1);
  }
  std::vector<unsigned char> row(static_cast<size_t>(width) * components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      const TRGB c = options.Pattern(x, y);
      unsigned char* p = row.data() + static_cast<size_t>(x) * components;
      if (components == 1) {
        // Greyscale takes the red channel alone, not a weighted luma.
        p[0] = c.R;
      } else {
        p[0] = c.R, p[1] = c.G, p[2] = c.B;
        // CMYK stores red, green and blue unchanged as the first three inks, with the fourth at 0.
        if (components == 4) p[3] = 0;
      }
    }
    JSAMPROW rowPointer = row.data();
    jpeg_write_scanlines(&info, &rowPointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The bytes are copied out because the buffer belongs to the caller: jpeg_destroy_compress does
  // not release it, so free must follow the copy.
  TBytes bytes(buffer, buffer + size);
  free(buffer);
  return bytes;
}

void MakePicture(const std::string& path, int width, int height, int seed) {
  TFixtureOptions options;
  options.Quality = 90;
  options.Pattern = [=](int x, int y) {
    // The casts wrap modulo 256, so a seed above 0 moves the red ramp round and leaves a jump
    // where it passes 255.
    return TRGB{static_cast<uint8_t>(x * 255 / width + seed), static_cast<uint8_t>(y * 255 / height),
                static_cast<uint8_t>((x * 7 + y * 13 + seed * 31) % 256)};
  };
  WriteAll(path, EncodeFixture(width, height, options));
}

std::pair<int, int> StoredSize(const std::string& path) {
  // The bytes must outlive the decompressor, since jpeg_mem_src reads from them in place.
  const TBytes bytes = ReadAll(path);
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  // A file that is no JPEG ends the test program through libjpeg's default error exit,
  // so look before handing it over.
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw std::runtime_error(path + " is no JPEG file");
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Taken before the destroy call; the header is enough, so no pixels are decoded.
  const std::pair<int, int> size{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  jpeg_destroy_decompress(&info);
  return size;
}

std::vector<int> LumaQuantTable(const std::string& path) {
  const TBytes bytes = ReadAll(path);
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw std::runtime_error(path + " is no JPEG file");
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  std::vector<int> table;
  // A file that defines no table in slot 0 gives an empty result.
  if (info.quant_tbl_ptrs[0]) table.assign(info.quant_tbl_ptrs[0]->quantval, info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
  jpeg_destroy_decompress(&info);
  return table;
}

std::vector<int> StandardLumaQuantTable(int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  info.in_color_space = JCS_RGB;
  // Fills in the tables' slots, which jpeg_set_quality then scales; nothing is compressed, so no
  // destination is needed.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  const std::vector<int> table(info.quant_tbl_ptrs[0]->quantval, info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
  jpeg_destroy_compress(&info);
  return table;
}

void WriteMetadata(const std::string& path, const TFixtureMetadata& metadata) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path, false);
  // Loading what the file holds first is what lets writeMetadata keep it.
  image->readMetadata();
  for (const auto& [key, value] : metadata.Tags) {
    if (key.rfind("Exif.", 0) == 0) {
      image->exifData()[key] = value;
    } else if (key.rfind("Xmp.", 0) == 0) {
      image->xmpData()[key] = value;
    } else if (key.rfind("Iptc.", 0) == 0) {
      image->iptcData()[key] = value;
    } else {
      // Thrown before anything is written, so an unknown key leaves the file as it was, even when
      // earlier keys were accepted.
      throw std::invalid_argument("no metadata key: " + key);
    }
  }
  if (!metadata.Thumbnail.empty()) {
    Exiv2::ExifThumb(image->exifData()).setJpegThumbnail(metadata.Thumbnail.data(),
                                                           static_cast<long>(metadata.Thumbnail.size()));
  }
  if (!metadata.Comment.empty()) image->setComment(metadata.Comment);
  image->writeMetadata();
}

std::map<std::string, std::string> ReadMetadata(const std::string& path) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path, false);
  image->readMetadata();
  std::map<std::string, std::string> found;
  // A key that occurs several times, as IPTC keywords may, keeps just its last value.
  for (const Exiv2::Exifdatum& datum : image->exifData()) found[datum.key()] = datum.toString();
  for (const Exiv2::Xmpdatum& datum : image->xmpData()) found[datum.key()] = datum.toString();
  for (const Exiv2::Iptcdatum& datum : image->iptcData()) found[datum.key()] = datum.toString();
  if (!image->comment().empty()) found["Comment"] = image->comment();
  const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(image->exifData()).copy();
  if (thumbnail.size_ > 0) found["Thumbnail"] = std::to_string(thumbnail.size_);
  return found;
}
