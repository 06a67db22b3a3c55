// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForeignFixtures.h"

#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Orientation.h"

// The HEVC encoder that libheif makes the fixtures with keeps a few small blocks of its
// own to the end of the process; the leak check is for our code, and the programs under
// test never encode with it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

// The test picture has one colour per quadrant: 0 red at the top left, 1 green at the top right, 2
// blue at the bottom left, 3 yellow at the bottom right. A picture turned or mirrored wrongly
// therefore shows in its corners. The mask keeps the index in range, so 5 gives colour 1.
TRGB QuadrantColour(int quadrant) {
  static const TRGB Colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  return Colours[quadrant & 3];
}

// Bit 0 is the right half and bit 1 the lower half. With an odd size the middle column or row goes
// to the right or lower half: at width 5, columns 0-1 are left and 2-4 right.
int QuadrantOf(int x, int y, int width, int height) { return (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0); }

namespace {

// The colour stored at (x, y) of a picture stored width x height that orientation turns
// to show the quadrants upright, and whether it is the transparent quadrant.
int StoredQuadrant(int orientation, int x, int y, int storedWidth, int storedHeight) {
  int shownWidth = 0, shownHeight = 0;
  ShownSize(orientation, storedWidth, storedHeight, shownWidth, shownHeight);
  // StoredPosition maps shown to stored: the shown grid mapped once gives each stored
  // pixel its quadrant (pictures here are small).
  static thread_local std::vector<int> map;
  // The map is kept between calls because callers ask pixel by pixel, and building it anew each
  // time would cost a whole picture per pixel. It serves one orientation and size at a time; the
  // -1 key matches no real picture, so the first call builds it. Being thread_local, it needs no
  // lock.
  static thread_local int mapKey[3] = {-1, -1, -1};
  if (mapKey[0] != orientation || mapKey[1] != storedWidth || mapKey[2] != storedHeight) {
    map.assign(static_cast<size_t>(storedWidth) * storedHeight, 0);
    for (int sy = 0; sy < shownHeight; ++sy) {
      for (int sx = 0; sx < shownWidth; ++sx) {
        const TPixelPosition p = StoredPosition(orientation, sx, sy, storedWidth, storedHeight);
        // Writes at the stored position the quadrant of the shown one, so a reader that applies
        // the orientation gets the quadrants back upright.
        map[static_cast<size_t>(p.Y) * storedWidth + p.X] = QuadrantOf(sx, sy, shownWidth, shownHeight);
      }
    }
    mapKey[0] = orientation, mapKey[1] = storedWidth, mapKey[2] = storedHeight;
  }
  return map[static_cast<size_t>(y) * storedWidth + x];
}

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok) throw std::runtime_error(std::string("libheif: ") + error.message);
}

// Appends, so the file comes out whole even if libheif hands it over in several pieces. The user
// pointer is the TBytes given to heif_context_write.
heif_error WriteTo(heif_context*, const void* data, size_t size, void* user) {
  auto* out = static_cast<TBytes*>(user);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

// Encodes f.Images equal pictures into one HEIF or AVIF file, the first as the primary image.
// Width and Height are the size as shown. Any libheif call that goes through Check raises
// std::runtime_error on failure.
TBytes MakeHeif(const THeifFixture& f) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  Check(heif_context_get_encoder_for_format(context, f.Avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder));
  heif_encoder_set_lossy_quality(encoder, 95);
  // libheif turns the picture by the boxes it writes; the pixels are given as shown.
  const bool deep = f.BitDepth > 8;
  const heif_chroma chroma = deep ? (f.Alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (f.Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  int storedWidth = f.Width, storedHeight = f.Height;
  // For an orientation that swaps the axes, a picture shown 40x20 is stored 20x40.
  if (OrientationSwapsAxes(f.Orientation)) std::swap(storedWidth, storedHeight);
  heif_image_handle* primary = nullptr;
  for (int n = 0; n < f.Images; ++n) {
    heif_image* image = nullptr;
    Check(heif_image_create(storedWidth, storedHeight, heif_colorspace_RGB, chroma, &image));
    Check(heif_image_add_plane(image, heif_channel_interleaved, storedWidth, storedHeight, f.BitDepth));
    // libheif may pad its rows, so each row is found by the stride it returns, not by width times
    // channels.
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = f.Alpha ? 4 : 3;
    // The largest sample at this depth: 255 for 8 bits, 1023 for 10.
    const unsigned max = (1u << f.BitDepth) - 1;
    for (int y = 0; y < storedHeight; ++y) {
      for (int x = 0; x < storedWidth; ++x) {
        const int q = StoredQuadrant(f.Orientation, x, y, storedWidth, storedHeight);
        const TRGB c = QuadrantColour(q);
        // The quadrant colours hold only 0 and 255, so they scale without rounding: 255 * 1023 /
        // 255 is 1023. With alpha, quadrant 3 keeps its yellow but is fully transparent.
        const unsigned values[4] = {c.R * max / 255, c.G * max / 255, c.B * max / 255, f.Alpha && q == 3 ? 0 : max};
        for (int k = 0; k < channels; ++k) {
          if (deep) {
            uint8_t* p = plane + static_cast<size_t>(y) * stride + (static_cast<size_t>(x) * channels + k) * 2;
            // Low byte first, as the _LE chroma formats want it: 1023 is stored as 255, 3.
            p[0] = static_cast<uint8_t>(values[k]), p[1] = static_cast<uint8_t>(values[k] >> 8);
          } else {
            plane[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * channels + k] = static_cast<uint8_t>(values[k]);
          }
        }
      }
    }
    // Zero means that no nclx profile is written. Otherwise only the primaries and the transfer
    // come from the fixture; the matrix and the full range are fixed.
    if (f.Primaries) {
      heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
      nclx->color_primaries = static_cast<heif_color_primaries>(f.Primaries);
      nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(f.Transfer);
      nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
      nclx->full_range_flag = 1;
      Check(heif_image_set_nclx_color_profile(image, nclx));
      heif_nclx_color_profile_free(nclx);
    }
    if (!f.ICCProfile.empty()) {
      Check(heif_image_set_raw_color_profile(image, "prof", f.ICCProfile.data(), f.ICCProfile.size()));
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(f.Orientation);
    heif_image_handle* handle = nullptr;
    Check(heif_context_encode_image(context, image, encoder, options, &handle));
    heif_encoding_options_free(options);
    heif_image_release(image);
    // The first handle is kept past the loop, since it is needed to set the primary image; the
    // Exif block is attached to this image alone. The others are released at once.
    if (n == 0) {
      primary = handle;
      if (!f.Exif.empty()) Check(heif_context_add_exif_metadata(context, handle, f.Exif.data(), static_cast<int>(f.Exif.size())));
    } else {
      heif_image_handle_release(handle);
    }
  }
  Check(heif_context_set_primary_image(context, primary));
  heif_image_handle_release(primary);
  heif_encoder_release(encoder);
  TBytes bytes;
  heif_writer writer{1, WriteTo};
  Check(heif_context_write(context, &writer, &bytes));
  heif_context_free(context);
  return bytes;
}

namespace {

// Builds the upright picture, four bytes per pixel with no row padding. black replaces the colours
// but not the alpha, so quadrant 3 stays transparent in a black frame too when alpha is set.
std::vector<uint8_t> QuadrantRGBA(int width, int height, bool alpha, bool black) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int q = QuadrantOf(x, y, width, height);
      const TRGB c = black ? RGBBlack : QuadrantColour(q);
      uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = alpha && q == 3 ? 0 : 255;
    }
  }
  return rgba;
}

}  // namespace

// One frame or fewer gives a plain lossless WebP, more give an animation. Both are lossless, so
// the quadrant colours can be compared exactly.
TBytes MakeWebP(int width, int height, bool alpha, int frames) {
  if (frames <= 1) {
    const std::vector<uint8_t> rgba = QuadrantRGBA(width, height, alpha, false);
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    // Copied before WebPFree, because the buffer belongs to the WebP library.
    TBytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
  }
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  for (int n = 0; n < frames; ++n) {
    // Only the first frame has the colours and the later ones are black, so a reader that takes
    // another frame than the first is found out.
    const std::vector<uint8_t> rgba = QuadrantRGBA(width, height, alpha, n > 0);
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Must be set before the import, which otherwise converts the pixels to YUV and loses exact
    // colours.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureImportRGBA(&picture, rgba.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, n * 100, &config);
    WebPPictureFree(&picture);
  }
  // A null frame ends the animation and, by its timestamp, gives the last frame its length. Three
  // frames start at 0, 100 and 200 ms, and this call says 300.
  WebPAnimEncoderAdd(encoder, nullptr, frames * 100, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  TBytes bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// Lays out the pixels as the chosen kind needs them, then writes them with libpng's simplified
// interface. That interface checks the version field and expects the rest of the structure to
// start zeroed.
TBytes MakePNG(int width, int height, TPNGKind kind) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  std::vector<uint8_t> rgba = QuadrantRGBA(width, height, kind != TPNGKind::RGB, false);
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> colourMap;
  int stride = 0;
  switch (kind) {
    case TPNGKind::RGB:
    case TPNGKind::RGBA: {
      image.format = kind == TPNGKind::RGB ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
      const int channels = kind == TPNGKind::RGB ? 3 : 4;
      // Copies the first three or four bytes of each RGBA pixel; for RGB this drops the alpha.
      for (size_t i = 0; i < rgba.size() / 4; ++i) buffer.insert(buffer.end(), &rgba[i * 4], &rgba[i * 4] + channels);
      stride = width * channels;
      break;
    }
    case TPNGKind::Palette:
      image.format = PNG_FORMAT_RGBA_COLORMAP;
      // Each quadrant number is its own palette index, so the pixels below are just QuadrantOf.
      // Entry 3 is the transparent one.
      image.colormap_entries = 4;
      for (int q = 0; q < 4; ++q) {
        const TRGB c = QuadrantColour(q);
        colourMap.insert(colourMap.end(), {c.R, c.G, c.B, static_cast<uint8_t>(q == 3 ? 0 : 255)});
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) buffer.push_back(static_cast<uint8_t>(QuadrantOf(x, y, width, height)));
      }
      stride = width;
      break;
    case TPNGKind::Grey16:
    case TPNGKind::RGB16: {
      // Written as they are, with a gAMA of 1, which the reader does not apply.
      image.format = kind == TPNGKind::Grey16 ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_LINEAR_RGB;
      // Grey16 takes only the red component, so red and yellow quadrants come out bright and green
      // and blue ones dark.
      const int channels = kind == TPNGKind::Grey16 ? 1 : 3;
      for (size_t i = 0; i < rgba.size() / 4; ++i) {
        for (int k = 0; k < channels; ++k) {
          const uint8_t v8 = rgba[i * 4 + k];
          // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535. Smaller values get
          // Offset16 on top, so a 0 is stored as Offset16 itself; the minimum keeps the sum within
          // 16 bits.
          const uint16_t v = static_cast<uint16_t>(std::min(65535, v8 * 257 + (v8 < 255 ? Offset16 : 0)));
          // Low byte first is how a uint16_t lies in memory on a little-endian machine, and libpng
          // reads these samples as native 16-bit numbers.
          buffer.push_back(static_cast<uint8_t>(v)), buffer.push_back(static_cast<uint8_t>(v >> 8));
        }
      }
      stride = width * channels;  // in components
      break;
    }
  }
  png_alloc_size_t size = 0;
  // With a null buffer the call only works out the size needed. The 0 after the size keeps 16-bit
  // samples from being reduced to 8.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer.data(), stride, colourMap.empty() ? nullptr : colourMap.data())) {
    throw std::runtime_error(image.message);
  }
  TBytes bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, buffer.data(), stride, colourMap.empty() ? nullptr : colourMap.data());
  // The second call sets size to the bytes really written, and the vector is cut to that.
  bytes.resize(size);
  png_image_free(&image);
  return bytes;
}

// Writes pages equal pictures through a temporary file, since TIFFOpen works on a path, and
// returns the file's bytes. Width and height are the size as shown; the tag carries the
// orientation, and the pixels are stored turned to match.
TBytes MakeTIFF(int width, int height, TTIFFKind kind, int orientation, int pages) {
  char name[] = "/tmp/quorvel-tiff-XXXXXX";
  // mkstemp replaces the X's in place, so name has to be a writable array. Only the name is used
  // further, so the descriptor is closed at once.
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  TIFF* tif = TIFFOpen(name, "w");
  int storedWidth = width, storedHeight = height;
  if (OrientationSwapsAxes(orientation)) std::swap(storedWidth, storedHeight);
  for (int page = 0; page < pages; ++page) {
    // Grey has 1 sample, RGB 3, and CMYK and RGBA16 have 4.
    const int samples = kind == TTIFFKind::Grey ? 1 : 4 - (kind == TTIFFKind::RGB ? 1 : 0);
    const int bits = kind == TTIFFKind::RGBA16 ? 16 : 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, storedWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, storedHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 kind == TTIFFKind::Grey ? PHOTOMETRIC_MINISBLACK : kind == TTIFFKind::CMYK ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
    if (kind == TTIFFKind::RGBA16) {
      // Declares the fourth sample as alpha not multiplied into the colours, which fits quadrant
      // 3: full yellow with alpha 0.
      const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (kind == TTIFFKind::CMYK) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    // The whole page is one strip, filled by the scanlines written in order from the top.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, storedHeight);
    std::vector<uint8_t> row(static_cast<size_t>(storedWidth) * samples * (bits / 8));
    for (int y = 0; y < storedHeight; ++y) {
      for (int x = 0; x < storedWidth; ++x) {
        const int q = StoredQuadrant(orientation, x, y, storedWidth, storedHeight);
        const TRGB c = QuadrantColour(q);
        uint8_t values[4] = {c.R, c.G, c.B, 255};
        // Gives the quadrants four distinct greys: 0, 80, 160 and 240.
        if (kind == TTIFFKind::Grey) values[0] = static_cast<uint8_t>(q * 80);
        // Each ink is the complement of its colour and black stays 0, so red becomes 0, 255, 255,
        // 0.
        if (kind == TTIFFKind::CMYK) values[0] = 255 - c.R, values[1] = 255 - c.G, values[2] = 255 - c.B, values[3] = 0;
        if (kind == TTIFFKind::RGBA16) values[3] = q == 3 ? 0 : 255;
        for (int k = 0; k < samples; ++k) {
          if (bits == 16) {
            // 255 becomes 65535. The value is copied in the machine's own byte order, which is
            // what libtiff expects from its caller.
            const uint16_t v = static_cast<uint16_t>(values[k] * 257);
            std::memcpy(&row[(static_cast<size_t>(x) * samples + k) * 2], &v, 2);
          } else {
            row[static_cast<size_t>(x) * samples + k] = values[k];
          }
        }
      }
      TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    // Finishes this page's directory, so that the tags set in the next round start a new page.
    TIFFWriteDirectory(tif);
  }
  // Must come before ReadAll, as closing flushes what libtiff still holds.
  TIFFClose(tif);
  TBytes bytes = ReadAll(name);
  unlink(name);
  return bytes;
}

TBytes ExifBlock(const std::string& dateTaken, int orientation) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
  exif["Exif.Photo.DateTimeOriginal"] = dateTaken;
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  Exiv2::URationalValue latitude;
  // Degrees, minutes and seconds as fractions: 48 degrees 6 minutes, or 48.1 degrees north.
  latitude.read("48/1 6/1 0/1");
  exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
  Exiv2::Blob blob;
  // With no earlier block to update, Exiv2 encodes all of the data afresh.
  Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::littleEndian, exif);
  return TBytes(blob.begin(), blob.end());
}

// Makes the least that looks like an ICC display profile for RGB: a 128-byte header and a tag
// count. All bytes not set here hold seed, so different seeds give profiles that can be told
// apart.
TBytes FakeRGBProfile(unsigned char seed) {
  TBytes profile(160, seed);
  // The profile's own length, big-endian as ICC requires; it must match the 160 bytes allocated
  // above.
  profile[0] = 0, profile[1] = 0, profile[2] = 0, profile[3] = 160;
  std::memcpy(&profile[12], "mntr", 4);
  std::memcpy(&profile[16], "RGB ", 4);
  std::memcpy(&profile[20], "XYZ ", 4);
  std::memcpy(&profile[36], "acsp", 4);
  std::memset(&profile[128], 0, 4);  // no tags
  return profile;
}
