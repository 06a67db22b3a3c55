// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Caption text taken from each photo: {name}, {camera}, {taken} and {exposure}, and
// {{ and }} for the braces themselves.

#include <string>

#include "CaptionText.h"
#include "Metadata.h"

// "Canon EOS R5" from make "Canon" and model "Canon EOS R5", "Apple iPhone 12" from
// "Apple" and "iPhone 12": the model alone where it starts with the make's first word
// (letter case aside), else both; the one that is there where the other is empty.
std::string CameraText(const std::string& make, const std::string& model);

// "1/250 s f/2.8 ISO 100": what is stated of the shutter, aperture and sensitivity,
// in that order; empty when none is.
std::string ExposureText(double seconds, double fNumber, long iso);

// What a caption's fields expand to for one photo.
struct TFieldValues {
  std::string Name;  // the file name without its ending
  TPhotoFacts Facts;
  std::string DatePattern;  // what {taken} goes through
};

// text with every field replaced; an unknown field stays as it is, a field the photo
// lacks becomes empty and sets missing.
std::string ExpandCaptionFields(const std::string& text, const TFieldValues& values, bool& missing);

// Whether text names a field of the photo's EXIF data.
bool NeedsPhotoFacts(const std::string& text);
