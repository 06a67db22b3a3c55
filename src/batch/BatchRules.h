// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The decisions of a batch run that need no window: target size and caption font
// size from the options, which entries qualify, and where a backup goes.

#include <cstdint>
#include <string>

enum class TSizeChoice { None, Small, Medium, Large, Custom };

struct TRunSizes {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t FontSize = 0;
};

// The presets give 640 x 480 / 12 pt, 800 x 600 / 14 pt, 1024 x 768 / 18 pt; the custom
// size parses its texts (width first) and takes 18 pt; none gives zeros. With resizing
// off the font size is 18 whatever was chosen. Raises EConvertError for a custom text
// that is not a whole number.
TRunSizes FixRunSizes(TSizeChoice choice, const std::string& customWidth, const std::string& customHeight,
                      bool resizeOn);

// The last four bytes, lower-cased (ASCII only), are ".jpg" or "jpeg".
bool HasJpegSuffix(const std::string& path);
// An existing regular file with a JPEG suffix.
bool IsJpegEntry(const std::string& path);

// The folder part of path (up to and including its last "/"), "orig-", the name part.
std::string BackupPath(const std::string& path);

// "<count> image(s) ready."
std::string CountText(int count);
