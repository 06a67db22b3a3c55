// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// WebP through libwebp's demuxer and animation decoder: a still picture, or the first
// frame of an animation laid on its canvas; the ICC chunk as its profile. The only place
// that talks to libwebp.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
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

TForeignPicture WebPPicture(const TBytes& bytes, const std::string& path) {
  TForeignPicture picture;
  picture.Header = WebPHeader(bytes, path);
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
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(WebPAnimDecoderGetDemuxer(decoder.get()), "ICCP", 1, &chunk)) {
    picture.ICCProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return picture;
}
