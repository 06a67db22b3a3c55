// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The two operations of a batch run on one JPEG file, alone or together, and what they
// need from the window: the picture holder that probes a file's stored size, and the
// display's logical resolution for the caption's point size, passed in.
//
// For every operation: a picture whose EXIF orientation is 2 to 8 is written as it is
// shown (turned and flipped accordingly), without any EXIF data; an embedded colour
// profile of RGB data is written back byte for byte (one of greyscale data is dropped,
// since the output is always RGB); all other metadata is dropped. Each reads the file
// once and replaces it at most once, only while it is still the file read. On any
// failure the file is left byte for byte as it was. None keeps state between calls:
// all may run on several threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptionStyle.h"
#include "FileUtils.h"
#include "JPEGImage.h"
#include "ResizeTarget.h"

class TPictureHolder;

// The resize writes quality 60, the caption quality 90, unless a job asks otherwise.
inline constexpr int ResizeQuality = 60;
inline constexpr int CaptionQuality = 90;
// A picture of another format converted without a resize.
inline constexpr int ConvertQuality = 90;

// What is done to one file: a resize (when Resize), then a caption (when Caption).
struct TImageJob {
  bool Resize = false;
  int32_t Width = 0, Height = 0;  // turned for pictures shown taller than wide
  // The size is a box that the picture fits in with its aspect kept (ResizeTargetOf);
  // a picture already inside it keeps its size when NoEnlarge.
  bool Fit = false;
  bool NoEnlarge = false;
  TResizeFilter Filter = TResizeFilter::Nearest;
  bool Caption = false;
  std::string Text;  // UTF-8
  int32_t FontSize = 0;
  int DotsPerInch = 96;  // the display's vertical logical resolution
  int ResizeQuality = ::ResizeQuality;    // 1 to 100
  int CaptionQuality = ::CaptionQuality;  // 1 to 100
  // The source's EXIF, XMP, IPTC and comment carried into the result (see Metadata.h),
  // its GPS fields only with KeepGps.
  bool KeepMetadata = false;
  bool KeepGps = false;
  // The result goes to a file of its own, not over the picture: a picture that keeps
  // its pixels (no caption, and no resize or one that keeps its size) is still written,
  // its segments rewritten without decoding to hold only what the metadata rules keep.
  bool Elsewhere = false;
  // quorvel-batch's own: the caption's place, size and colours, and a caption painted
  // into the blocks its box touches alone (see CaptionInBlocks), with that box grown to
  // whole MCUs when LosslessAlign.
  TCaptionStyle Style;
  bool Lossless = false;
  bool LosslessAlign = false;
  // The chroma sampling of every encoding; none: 4:2:0, but 4:4:4 for the result of a
  // smooth resize or of a conversion written at quality 90 or more, whose colour
  // halving would blur.
  std::optional<TChromaSampling> Sampling;
  // The file is read by its content as a picture of any format (ForeignPicture.h) and
  // written as a new JPEG, encoded once: at ResizeQuality when resized, else at
  // CaptionQuality when captioned, else at ConvertQuality.
  bool Convert = false;
  int ConvertQuality = ::ConvertQuality;

  bool operator==(const TImageJob&) const = default;
};

// Why a captioned picture of a job asking for Lossless was encoded whole instead.
enum class TLosslessFallback {
  None,            // painted in its blocks, or Lossless not asked
  Resized,         // the job resized it
  Precision,       // 12-bit samples
  LosslessCoding,  // a lossless or hierarchical JPEG
  Colours,         // CMYK, YCCK or RGB colours
  Sampling,        // an uncommon sampling layout
  Unreadable,      // no frame header
};

// A file's new content, made in memory and not yet written.
struct TRewrittenPicture {
  std::shared_ptr<const std::vector<unsigned char>> Bytes;  // never null once made
  TFileIdentity Source;  // the file it was made from, as read
  // The picture's shown size before the job, as the probe learnt it (0 x 0 without a
  // resize).
  int ShownWidth = 0, ShownHeight = 0;
  // Nothing to write in place: the picture keeps its size and there is no caption
  // (Bytes are the file's own, for a result that goes elsewhere).
  bool Unchanged = false;
  TLosslessFallback Fallback = TLosslessFallback::None;
  // A conversion: the pictures its source holds, of which the first (or primary) was
  // taken.
  int Images = 1;
};

// Why the caption of job would take the usual path on the file at path, read from its
// header: None also when job asks no lossless caption. Raises EFOpenError.
TLosslessFallback LosslessFallbackOf(const std::string& path, const TImageJob& job);

// Reads the file once and makes the job's result in memory. The resize goes through
// image1, the probe that learns the shown size and keeps the file's bytes (the ones
// decoded); it writes the picture at Width x Height (turned for pictures shown taller
// than wide) at the job's resize quality, baseline, streaming: rows are decoded in order into the
// target, rows that the target does not take are skipped where skipping gives the same
// rows, and the whole decoded picture is never held. The caption then stamps Text white
// on black at (5, 5) of the picture as shown, at the caption quality, progressive when its
// source had more than one scan; it reads the resize's result exactly as it would read
// it back from the file. A picture stored as shown, or only mirrored, is streamed: only
// the rows that the caption box reaches are held (plus libjpeg's whole-picture
// coefficient buffers for a file or an output of several scans); one that must be
// turned or flipped upside down is decoded whole first.
// With Fit or NoEnlarge the size comes from ResizeTargetOf; a picture that keeps its size
// is not resized, only captioned (or left as it is: Unchanged). The smooth filter
// decodes at a reduced scale and filters (SmoothResize.h) instead of taking samples.
// With Lossless and no resize, the caption is painted into the blocks its box touches
// instead (CaptionInBlocks) and the picture stays stored as it was; a file whose blocks
// cannot be painted takes the path above, and Fallback says why. Style places the
// caption and colours it; one other than the window's that does not fit raises
// EInvalidGraphic before anything is encoded.
// With KeepMetadata, the source's metadata then goes into the result (its orientation
// kept for a picture painted in its blocks); metadata that cannot be read raises
// EInvalidGraphic.
// With expected valid, the file read must still be that one, else EFileChangedError.
// A width or height of 0 or less raises EInvalidGraphic "Invalid picture size <w> x <h>"
// before the file is read.
// image1 may be null: the resize then probes with a holder of its own.
// With Convert, the file is read whole and decoded by its content (image1 is not used),
// then resized, captioned and encoded once in memory; its metadata is kept as a JPEG's
// is. The memory its buffers take is checked first.
TRewrittenPicture RewritePicture(TPictureHolder* image1, const std::string& path, const TImageJob& job,
                                 const TFileIdentity* expected = nullptr);

// Replaces the file at path with picture's bytes, only while it is still the file the
// bytes were made from (EFileChangedError otherwise, the newer file kept); nothing for
// an Unchanged picture.
void WriteRewrittenPicture(const std::string& path, const TRewrittenPicture& picture);
// The same for the picture name of folder, which the picture's step holds open.
class TFolder;
void WriteRewrittenPicture(const TFolder& folder, const std::string& name, const TRewrittenPicture& picture);

// The most memory RewritePicture holds for the file at path beyond what the process
// holds before it: the file's bytes and what each operation asks the memory check for
// (the same figures). Read from the file's header only; twice the file's size when its
// header cannot be read (the job then fails early), 0 when it cannot be opened.
uint64_t RewritePeakMemory(const std::string& path, const TImageJob& job);

// The resize alone, file replaced: returns the picture's shown size before it, as
// image1 learnt it.
struct TShownSize {
  int Width = 0, Height = 0;
};
TShownSize ResizeImage(TPictureHolder& image1, const std::string& path, int32_t width, int32_t height);

// The caption alone, file replaced.
void AddCaption(const std::string& path, const std::string& text, int32_t fontSize, int dotsPerInch);
