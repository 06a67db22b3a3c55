// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// HEIF and AVIF through libheif: the primary image, which libheif decodes with its
// rotation, mirroring and crop (irot, imir, clap) applied and its grid or overlay
// assembled. The EXIF orientation such a file may carry describes the same turn again
// and is not applied. The only place that talks to libheif.

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "ColourProfiles.h"
#include "Readers.h"
#include "Translations.h"

namespace {

struct TContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct TNclxFree {
  void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
using TContext = std::unique_ptr<heif_context, TContextFree>;
using THandle = std::unique_ptr<heif_image_handle, THandleRelease>;
using TImage = std::unique_ptr<heif_image, TImageRelease>;
using TNclx = std::unique_ptr<heif_color_profile_nclx, TNclxFree>;

// The file opened, its primary image, and what the colours are described by.
struct TOpened {
  TPictureFormat Format = TPictureFormat::HEIF;
  TContext Context;
  THandle Handle;
  std::vector<unsigned char> ICCProfile;
  TNclx Nclx;
};

void Check(const heif_error& error, const TOpened& opened, const std::string& path) {
  if (error.code != heif_error_Ok) RaiseUnreadable(opened.Format, path, error.message ? error.message : "");
}

// Colours described by numbers (nclx): the profile they stand for; refused for high
// dynamic range, which an SDR JPEG cannot hold without looking washed out.
void TakeNclx(TOpened& opened, const std::string& path) {
  if (!opened.Nclx) return;
  const int transfer = opened.Nclx->transfer_characteristics;
  if (IsHighDynamicRangeTransfer(transfer)) {
    RaiseUnreadable(opened.Format, path,
                    Format(_("it is a high-dynamic-range picture (%s transfer), which a JPEG cannot show; not converted"),
                           transfer == 16 ? "PQ" : "HLG"));
  }
  if (opened.ICCProfile.empty()) opened.ICCProfile = ProfileForPrimaries(opened.Nclx->color_primaries, transfer);
}

TOpened Open(const TBytes& bytes, const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
  TOpened opened;
  opened.Format = SniffPictureFormat(bytes.data(), bytes.size());
  opened.Context.reset(heif_context_alloc());
  if (!opened.Context) throw EOutOfMemory(_(SOutOfMemory));
  Check(heif_context_read_from_memory_without_copy(opened.Context.get(), bytes.data(), bytes.size(), nullptr), opened,
        path);
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(opened.Context.get(), &handle), opened, path);
  opened.Handle.reset(handle);
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    opened.ICCProfile.resize(heif_image_handle_get_raw_color_profile_size(handle));
    Check(heif_image_handle_get_raw_color_profile(handle, opened.ICCProfile.data()), opened, path);
  }
  heif_color_profile_nclx* nclx = nullptr;
  if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok) opened.Nclx.reset(nclx);
  TakeNclx(opened, path);
  return opened;
}

TForeignHeader HeaderOf(const TOpened& opened, const std::string& path) {
  TForeignHeader header;
  header.Format = opened.Format;
  header.Width = heif_image_handle_get_width(opened.Handle.get());
  header.Height = heif_image_handle_get_height(opened.Handle.get());
  if (header.Width <= 0 || header.Height <= 0) RaiseUnreadable(opened.Format, path, _("the picture has no size"));
  header.Images = std::max(1, heif_context_get_number_of_top_level_images(opened.Context.get()));
  const int bits = heif_image_handle_get_luma_bits_per_pixel(opened.Handle.get());
  const uint64_t pixels = static_cast<uint64_t>(header.Width) * static_cast<uint64_t>(header.Height);
  // The decoded planes (a sample per pixel each, or two above 8 bits), the interleaved
  // copy the conversion makes, and a spare plane while turning.
  const uint64_t sampleBytes = bits > 8 ? 2 : 1;
  header.DecodeWorkBytes = pixels * sampleBytes * (4 + 4 + 4);
  return header;
}

}  // namespace

TForeignHeader HeifHeader(const TBytes& bytes, const std::string& path) {
  const TOpened opened = Open(bytes, path);
  return HeaderOf(opened, path);
}

TForeignPicture HeifPicture(const TBytes& bytes, const std::string& path) {
  TOpened opened = Open(bytes, path);
  TForeignPicture picture;
  picture.Header = HeaderOf(opened, path);
  heif_image_handle* handle = opened.Handle.get();
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
  // Deeper samples come as 16-bit values and are reduced here with rounding.
  const bool deep = bits > 8;
  const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* decoded = nullptr;
  Check(heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr), opened, path);
  const TImage image(decoded);
  if (!opened.Nclx && opened.ICCProfile.empty()) {
    // The coded stream's own description, where the file's boxes give none.
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(decoded, &nclx).code == heif_error_Ok) opened.Nclx.reset(nclx);
    TakeNclx(opened, path);
  }
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  if (!plane || width <= 0 || height <= 0) RaiseUnreadable(opened.Format, path, _("the picture has no size"));
  picture.Header.Width = width;
  picture.Header.Height = height;
  picture.Raster.Allocate(width, height, TPixelFormat::pf24bit);
  const int planeBits = deep ? heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) : 8;
  const uint32_t maxValue = (uint32_t{1} << std::clamp(planeBits, 8, 16)) - 1;
  PutRows(picture.Raster, plane, static_cast<size_t>(stride), alpha ? 4 : 3, maxValue,
          heif_image_handle_is_premultiplied_alpha(handle) != 0);
  picture.ICCProfile = std::move(opened.ICCProfile);
  return picture;
}

namespace {

// The metadata blocks of the primary image of one kind: "Exif", or "mime" of XMP.
std::vector<TBytes> MetadataBlocks(heif_image_handle* handle, const char* type, const char* contentType) {
  std::vector<TBytes> blocks;
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
  if (count <= 0) return blocks;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
  for (const heif_item_id id : ids) {
    if (contentType && std::strcmp(heif_image_handle_get_metadata_content_type(handle, id), contentType) != 0) continue;
    TBytes block(heif_image_handle_get_metadata_size(handle, id));
    if (heif_image_handle_get_metadata(handle, id, block.data()).code == heif_error_Ok) blocks.push_back(std::move(block));
  }
  return blocks;
}

void AddSegment(TBytes& jpeg, const char* signature, size_t signatureSize, const unsigned char* data, size_t size) {
  const size_t length = 2 + signatureSize + size;
  if (length > 0xFFFF) return;  // more than one segment holds: not carried
  jpeg.insert(jpeg.end(), {0xFF, 0xE1, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
  jpeg.insert(jpeg.end(), signature, signature + signatureSize);
  jpeg.insert(jpeg.end(), data, data + size);
}

}  // namespace

TBytes HeifMetadataShell(const TBytes& bytes, const std::string& path) {
  const TOpened opened = Open(bytes, path);
  TBytes shell = {0xFF, 0xD8};
  for (const TBytes& exif : MetadataBlocks(opened.Handle.get(), "Exif", nullptr)) {
    // The block starts with the offset of the TIFF header past its own four bytes.
    if (exif.size() < 4) continue;
    const size_t offset = (size_t{exif[0]} << 24) | (size_t{exif[1]} << 16) | (size_t{exif[2]} << 8) | exif[3];
    if (offset > exif.size() - 4) continue;
    AddSegment(shell, "Exif\0\0", 6, exif.data() + 4 + offset, exif.size() - 4 - offset);
    break;
  }
  for (const TBytes& xmp : MetadataBlocks(opened.Handle.get(), "mime", "application/rdf+xml")) {
    static const char Signature[] = "http://ns.adobe.com/xap/1.0/";
    AddSegment(shell, Signature, sizeof Signature, xmp.data(), xmp.size());
    break;
  }
  shell.insert(shell.end(), {0xFF, 0xD9});
  return shell;
}
