// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Picture.h"

#include "JPEGImage.h"
#include "SysUtils.h"
#include "Translations.h"

// Holds a size and an optional JPEG; a load checks the extension, drops the old picture, then
// takes over the new one.
TPictureHolder::TPictureHolder(int width, int height) : FWidth(width), FHeight(height) {}
// Defined here because unique_ptr needs the complete TJPEGImage to delete it, and the header only
// declares that type.
TPictureHolder::~TPictureHolder() = default;
TPictureHolder::TPictureHolder(TPictureHolder&&) noexcept = default;
TPictureHolder& TPictureHolder::operator=(TPictureHolder&&) noexcept = default;

void TPictureHolder::SetSize(int width, int height) {
  FWidth = width;
  FHeight = height;
}

std::string TPictureHolder::FileExtension(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  // "a.tar.JPG" gives "JPG"; "photo." gives an empty string, as a name without a dot does.
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void TPictureHolder::LoadFromFile(const std::string& path) {
  const std::string extension = FileExtension(path);
  const std::string lower = LowerCaseAscii(extension);
  if (lower != "jpg" && lower != "jpeg") {
    // Thrown before the reset, so a refused extension leaves the earlier picture and size in
    // place.
    throw EInvalidGraphic(Format(_("Unknown picture file extension (.%s)"), extension.c_str()));
  }
  // The previous picture goes first: the holder never keeps two files in memory.
  FPicture.reset();
  auto picture = std::make_unique<TJPEGImage>();
  // If this throws, the holder has no picture but still its earlier size.
  picture->LoadFile(path);
  if (picture->Width() > 0 && picture->Height() > 0) SetSize(picture->Width(), picture->Height());
  FPicture = std::move(picture);
}
