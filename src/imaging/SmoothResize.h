// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The smooth resize: a separable Lanczos-3 filter run over the rows of a reduced-scale
// decode as they come. Shrinking, the kernel is widened by the factor, so that every
// source pixel counts (an area-weighted average with a sharp cut-off); for factors
// beyond what the decoder's DCT scaling takes, a box average of whole blocks of pixels
// comes first, so the rows held stay few. Shrinking works in linear light: light is
// averaged as light, so fine bright detail (lit windows, text, foliage against the sky)
// keeps its brightness instead of darkening as an average of gamma-coded values makes
// it. Enlarging works on the coded values: no light is averaged there, and interpolated
// edges then show no dark halo. Holds the rows the filter window spans, the target and
// libjpeg's buffers; the same bytes on every run, on any number of threads.

#include <cstdint>

#include "Bitmap.h"
#include "JPEGImage.h"

// The reduced-scale decode's scale in eighths (1, 2, 4 or 8) for a picture stored
// storedWidth x storedHeight resized to targetWidth x targetHeight (both in stored
// axes): the smallest that still decodes at least twice the target's size on each side.
// DCT scaling keeps each block's lowest frequencies, a coarse filter of its own; with
// the final filter left at least a factor of two, the result keeps the quality of a
// whole decode (SmoothResizeTest holds it to that).
int ReducedScaleEighths(int storedWidth, int storedHeight, int targetWidth, int targetHeight);

// What the filter holds besides libjpeg's buffers and the target: its rows.
uint64_t SmoothResizeWorkBytes(const TJPEGHeader& source, int width, int height);

// The picture as shown, resized to width x height, as an RGB raster. eighths 0 takes
// ReducedScaleEighths'; another scale (1 to 8) is for comparisons.
TBitmap DecodeSmooth(const TJPEGImage& source, int width, int height, int eighths = 0);

// The same filter over an RGB raster already as shown (a picture of another format),
// at full scale: its box average takes the place of the reduced-scale decode.
TBitmap ResizeSmooth(const TBitmap& raster, int width, int height);
