// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The options of a run as the window shows and saves them, and their reading from the
// settings file. The window's load and save and quorvel-batch use the same twelve keys
// and the same reading rules, so both read one file the same way.

#include <string>

#include "BatchRules.h"

class TIniFile;

// The settings file's bare name (it lives at the settings location) and its section.
inline constexpr const char* SettingsFileName = "quorvel.ini";
inline constexpr const char* SettingsSection = "Options";

// The keys, by the option they hold.
namespace SettingKey {
inline constexpr const char* DateCaption = "datecaption";
inline constexpr const char* DatePattern = "datecaption_text";
inline constexpr const char* Caption = "caption";
inline constexpr const char* CaptionText = "caption_text";
inline constexpr const char* Resize = "resizeimage";
inline constexpr const char* Sizes[4] = {"size1", "size2", "size3", "size4"};  // small, medium, large, custom
inline constexpr const char* CustomWidth = "size_w";
inline constexpr const char* CustomHeight = "size_h";
inline constexpr const char* Backup = "backupimage";
}  // namespace SettingKey

// Reading a key as the window does: a missing or unreadable flag is off, a missing text
// is empty.
bool ReadSettingFlag(const TIniFile& ini, const char* key);
std::string ReadSettingText(const TIniFile& ini, const char* key);

// The twelve values of a run. Nothing ticked and no size chosen by default.
struct TRunOptions {
  bool DateCaption = false;
  std::string DatePattern;
  bool Caption = false;
  std::string CaptionText;
  bool Resize = false;
  TSizeChoice Size = TSizeChoice::None;
  std::string CustomWidth;
  std::string CustomHeight;
  bool Backup = false;

  bool operator==(const TRunOptions&) const = default;
};

// The options the window would show after loading ini: the size is the last of the four
// size keys that reads true (the buttons are exclusive), none when no key does.
TRunOptions ReadRunOptions(const TIniFile& ini);
