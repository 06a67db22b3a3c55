// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// WebP through libwebp's demuxer and animation decoder: a still picture, or the first
// frame of an animation laid on its canvas; the ICC chunk as its profile. The only place
// that talks to libwebp.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Readers.h"
#include "Translations.h"

namespace {

struct TDemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct TDecoderDelete {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

[[noreturn]] void RaiseDamaged(const std::string& path) {
  RaiseUnreadable(TPictureFormat::WebP, path, _("the file is damaged or cut short"));
}

}  // namespace

TForeignHeader WebPHeader(const TBytes& bytes, const std::string& path) {
  const WebPData data{bytes.data(), bytes.size()};
  // A whole file only: a demuxer of a partial one would read what is there.
  const std::unique_ptr<WebPDemuxer, TDemuxDelete> demux(WebPDemux(&data));
  if (!demux) RaiseDamaged(path);
  TForeignHeader header;
  header.Format = TPictureFormat::WebP;
  header.Width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  header.Height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  if (header.Width <= 0 || header.Height <= 0) RaiseDamaged(path);
  header.Images = std::max(1, static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT)));
  // The canvas and the frame the decoder composes it from, four bytes a pixel each.
  header.DecodeWorkBytes = static_cast<uint64_t>(header.Width) * static_cast<uint64_t>(header.Height) * 8;
  return header;
}

namespace {

// The ICC chunk's bytes; empty for none.
std::vector<unsigned char> ProfileOf(const WebPDemuxer* demux) {
  std::vector<unsigned char> profile;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return profile;
}

// A still picture decoded by libwebp's own scaler to width x height, straight alpha.
bool DecodeScaled(const TBytes& bytes, int width, int height, TForeignPicture& picture) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  config.options.use_scaling = 1;
  config.options.scaled_width = width;
  config.options.scaled_height = height;
  config.output.colorspace = MODE_RGBA;
  if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) {
    WebPFreeDecBuffer(&config.output);
    return false;
  }
  picture.Raster.Allocate(width, height, TPixelFormat::pf24bit);
  PutRows(picture.Raster, config.output.u.RGBA.rgba, config.output.u.RGBA.stride, 4, 255, false);
  WebPFreeDecBuffer(&config.output);
  return true;
}

}  // namespace

TForeignPicture WebPPicture(const TBytes& bytes, const std::string& path, int coverWidth, int coverHeight) {
  TForeignPicture picture;
  picture.Header = WebPHeader(bytes, path);
  const int fullWidth = picture.Header.Width, fullHeight = picture.Header.Height;
  if (picture.Header.Images == 1 && coverWidth > 0 && coverHeight > 0 && coverWidth < fullWidth &&
      coverHeight < fullHeight) {
    // The smaller scale that still covers both sides, each side rounded up.
    const double scale = std::max(static_cast<double>(coverWidth) / fullWidth, static_cast<double>(coverHeight) / fullHeight);
    const int width = std::min(fullWidth, static_cast<int>(std::ceil(fullWidth * scale)));
    const int height = std::min(fullHeight, static_cast<int>(std::ceil(fullHeight * scale)));
    if (!DecodeScaled(bytes, width, height, picture)) RaiseDamaged(path);
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, TDemuxDelete> demux(WebPDemux(&data));
    if (demux) picture.ICCProfile = ProfileOf(demux.get());
    return picture;
  }
  const WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) RaiseDamaged(path);
  options.color_mode = MODE_RGBA;  // straight alpha
  options.use_threads = 0;         // the run has its own workers
  const std::unique_ptr<WebPAnimDecoder, TDecoderDelete> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) RaiseDamaged(path);
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) RaiseDamaged(path);
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) RaiseDamaged(path);
  const int width = static_cast<int>(info.canvas_width), height = static_cast<int>(info.canvas_height);
  picture.Raster.Allocate(width, height, TPixelFormat::pf24bit);
  PutRows(picture.Raster, canvas, static_cast<size_t>(width) * 4, 4, 255, false);
  picture.ICCProfile = ProfileOf(WebPAnimDecoderGetDemuxer(decoder.get()));
  return picture;
}
