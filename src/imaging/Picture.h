// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The picture holder behind the hidden image control: it loads a file as the kind of
// picture its extension names and takes the picture's size as shown (its EXIF
// orientation applied).

#include <memory>
#include <string>

class TJPEGImage;

class TPictureHolder {
public:
  TPictureHolder(int width, int height);
  ~TPictureHolder();
  // Takes the other's picture and size, as if it had loaded that file itself.
  TPictureHolder(TPictureHolder&&) noexcept;
  TPictureHolder& operator=(TPictureHolder&&) noexcept;

  // "jpg"/"jpeg" (any case) load as a JPEG picture (whole file and header, no pixels);
  // anything else raises EInvalidGraphic "Unknown picture file extension (.<ext>)".
  // The holder takes the shown size only when both sides are above 0.
  void LoadFromFile(const std::string& path);

  // The picture of the last successful load, or null; its bytes are the whole file.
  const TJPEGImage* Picture() const { return FPicture.get(); }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetSize(int width, int height);

  // The characters after the last dot of the last path element, as written; empty
  // when that element has no dot.
  static std::string FileExtension(const std::string& path);

private:
  int FWidth;
  int FHeight;
  std::unique_ptr<TJPEGImage> FPicture;
};
