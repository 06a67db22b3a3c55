// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window's image control: never shown; it holds the last probed picture and takes
// that picture's size. It lives beside the window, its only user, so that the Qt
// backend needs no imaging.

#include "Controls.h"
#include "Picture.h"

class TImage : public TControl {
public:
  explicit TImage(TComponent* AOwner);

  // The picture holder; loading a picture into it sizes the control.
  TPictureHolder& Picture() { return FPicture; }
  // Takes the holder's size after a probe.
  void SizeToPicture();
  void SetBounds(int left, int top, int width, int height) override;
  void ReadProperty(const std::string& name, const std::string& value) override;

private:
  TPictureHolder FPicture;
};

// Lets form descriptions name "TImage".
void RegisterImageControl();
