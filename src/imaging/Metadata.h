// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What a picture knows besides its pixels (EXIF, XMP, IPTC, the JPEG comment), carried
// from a source into a rewritten picture, and the date a photo was taken. The only
// place that talks to libexiv2; safe to call from several threads at once.
//
// Damaged metadata (a block the library refuses, or reports as broken while reading)
// raises EInvalidGraphic "Cannot read the metadata of "<path>": <what>", so that a
// rewrite never silently drops what the user asked to keep.

#include <string>
#include <vector>

// source's metadata written into result (a JPEG made from it, the pixels upright): the
// orientation, where stated, becomes 1; the stated pixel dimensions become those of
// result; the EXIF thumbnail and the previews of a camera's maker note are dropped
// (they show the old picture); without keepGps,
// the EXIF GPS directory and the GPS fields of XMP are dropped too; of a TIFF source,
// the tags that describe its own pixel data (layout, compression, strips, palette,
// pages) are dropped as well. result's own
// segments, its colour profile among them, stay as they are. path names the source in
// errors. With keepOrientation (a result stored as its source was) the orientation
// stays as stated.
std::vector<unsigned char> WithSourceMetadata(const std::vector<unsigned char>& source,
                                              const std::vector<unsigned char>& result, bool keepGps,
                                              const std::string& path, bool keepOrientation = false);

// The text of the date the photo at path was taken: EXIF DateTimeOriginal, else
// DateTimeDigitized; a value that is blank, or all zeros, says "unknown" and counts as
// none. Empty when neither holds a value. Raises EFOpenError when the file cannot be
// read.
std::string ReadDateTaken(const std::string& path);

// What a photo's EXIF data says about how it was taken, each as its text; empty where
// it says nothing (or "unknown", for the date).
struct TPhotoFacts {
  std::string Make, Model;
  std::string Taken;         // as ReadDateTaken gives it
  double ExposureTime = 0;   // seconds, 0 for none
  double FNumber = 0;        // 0 for none
  long Iso = 0;              // 0 for none
};

// The facts of the photo at path. Raises EFOpenError when the file cannot be read, and
// EInvalidGraphic for damaged metadata.
TPhotoFacts ReadPhotoFacts(const std::string& path);

// The same, read from source (a picture's bytes, or a shell of its metadata made by
// MetadataSourceOf); path names it in errors.
std::string ReadDateTakenOf(const std::vector<unsigned char>& source, const std::string& path);
