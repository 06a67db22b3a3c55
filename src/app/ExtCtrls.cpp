// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExtCtrls.h"

#include "FormLoader.h"

TImage::TImage(TComponent* AOwner) : TControl(AOwner), FPicture(105, 105) {}

void TImage::SizeToPicture() { TControl::SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height()); }

void TImage::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  FPicture.SetSize(width, height);
}

void TImage::ReadProperty(const std::string& name, const std::string& value) {
  // The control always sizes itself to its picture and stretches it.
  if (name == "AutoSize" || name == "Stretch") return;
  TControl::ReadProperty(name, value);
}

void RegisterImageControl() { RegisterComponentClass<TImage>("TImage"); }
