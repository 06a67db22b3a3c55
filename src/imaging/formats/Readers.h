// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The readers behind ForeignPicture.h, one per library, and what they share: the
// reduction of their rows to the raster and the wording of their errors. Each reader's
// Header reads no pixels; its Picture reads them, the memory check already passed.

#include <cstdint>
#include <string>
#include <vector>

#include "ForeignPicture.h"

using TBytes = std::vector<unsigned char>;

TForeignHeader HeifHeader(const TBytes& bytes, const std::string& path);
TForeignPicture HeifPicture(const TBytes& bytes, const std::string& path);
// A JPEG of no pixels holding the primary image's EXIF (past its offset) and XMP blocks.
TBytes HeifMetadataShell(const TBytes& bytes, const std::string& path);
TForeignHeader WebPHeader(const TBytes& bytes, const std::string& path);
// A still picture is decoded scaled down to cover coverWidth x coverHeight when both
// are above 0 and it is larger.
TForeignPicture WebPPicture(const TBytes& bytes, const std::string& path, int coverWidth = 0, int coverHeight = 0);
TForeignHeader PNGHeader(const TBytes& bytes, const std::string& path);
TForeignPicture PNGPicture(const TBytes& bytes, const std::string& path);
TForeignHeader TIFFHeader(const TBytes& bytes, const std::string& path);
TForeignPicture TIFFPicture(const TBytes& bytes, const std::string& path);

// EInvalidGraphic "Cannot read the <format> picture "<path>": <what>".
[[noreturn]] void RaiseUnreadable(TPictureFormat format, const std::string& path, const std::string& what);

// Rows of interleaved samples (3 channels, or 4 with alpha last) as the raster's RGB:
// samples up to maxValue scaled to 8 bits with rounding, alpha laid on white (straight
// alpha, or premultiplied when premultiplied). Samples are uint8_t when maxValue is 255,
// else native uint16_t. The rows go to the raster's rows from firstRow on, rows of them
// (below 0: to the last).
void PutRows(TBitmap& raster, const void* pixels, size_t stride, int channels, uint32_t maxValue, bool premultiplied,
             int firstRow = 0, int rows = -1);
