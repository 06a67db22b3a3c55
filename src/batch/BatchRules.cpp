// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BatchRules.h"

#include "FileUtils.h"
#include "SysUtils.h"
#include "Translations.h"

// Turns a run's options and an entry's path into plain values and keeps no state between calls. An
// entry passes the file test on its name first, so the disk is not asked about other files.
TRunSizes FixRunSizes(TSizeChoice choice, const std::string& customWidth, const std::string& customHeight,
                      bool resizeOn) {
  TRunSizes sizes;
  switch (choice) {
    case TSizeChoice::Small: sizes = {640, 480, 12}; break;
    case TSizeChoice::Medium: sizes = {800, 600, 14}; break;
    case TSizeChoice::Large: sizes = {1024, 768, 18}; break;
    case TSizeChoice::Custom:
      sizes.Width = StrToInt(customWidth);
      sizes.Height = StrToInt(customHeight);
      sizes.FontSize = 18;
      break;
    case TSizeChoice::None: break;
  }
  // Comes after the switch to override it: Small with resizing off keeps 640 x 480 but its 12
  // becomes 18, and None gets 18 instead of 0.
  if (!resizeOn) sizes.FontSize = 18;
  return sizes;
}

bool HasJpegSuffix(const std::string& path) {
  // The length test keeps size() - 4 from wrapping around on a shorter path.
  const std::string tail = LowerCaseAscii(path.size() > 4 ? path.substr(path.size() - 4) : path);
  return tail == ".jpg" || tail == "jpeg";
}

bool IsJpegEntry(const std::string& path) { return HasJpegSuffix(path) && FileExists(path); }

std::string BackupPath(const std::string& path) { return ExtractFilePath(path) + "orig-" + ExtractFileName(path); }

std::string CountText(int count) {
  // English keeps one form for every count; other languages take their plural forms.
  return Format(TranslatePlural("%d image(s) ready.", "%d image(s) ready.", count), count);
}
