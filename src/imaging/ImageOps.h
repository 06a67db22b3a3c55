// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The two operations of a batch run on one JPEG file, and what they need from the
// window: the picture holder that probes a file's stored size, and the display's
// logical resolution for the caption's point size.

#include <cstdint>
#include <string>

class TPictureHolder;

// Vertical logical resolution of the display in dots per inch; 96 until set.
void SetScreenPixelsPerInch(int dotsPerInch);
int ScreenPixelsPerInch();

// Rewrites the JPEG file at path at width x height (turned for pictures shown taller
// than wide), at quality 60, baseline. image1 is the probe that learns the shown size; it
// keeps the file's bytes, which are the ones decoded. A width or height of 0 or less
// raises EInvalidGraphic "Invalid picture size <w> x <h>" before the file is read.
// The source is streamed: its rows are decoded in order into the target, rows that the
// target does not take are skipped, and the whole decoded picture is never held.
//
// For both operations: a picture whose EXIF orientation is 2 to 8 is written as it is
// shown (turned and flipped accordingly), without any EXIF data; an embedded colour
// profile of RGB data is written back byte for byte (one of greyscale data is dropped,
// since the output is always RGB); all other metadata is dropped. Each reads the
// file once and replaces it once. On any failure the file is left byte for byte as it
// was. Neither keeps state between calls: both may run on several threads at once.
void ResizeImage(TPictureHolder& image1, const std::string& path, int32_t width, int32_t height);

// Stamps text (UTF-8) white on black at (5, 5) of the picture as shown and rewrites the
// file at quality 90, progressive when the source had more than one scan. A picture
// stored as shown, or only mirrored, is streamed: only the rows that the caption box
// reaches are held (plus libjpeg's whole-picture coefficient buffers for a file or an
// output of several scans); one that must be turned or flipped upside down is decoded
// whole first.
void AddCaption(const std::string& path, const std::string& text, int32_t fontSize);
