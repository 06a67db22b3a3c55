// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunSettings.h"

#include "IniFiles.h"

bool ReadSettingFlag(const TIniFile& ini, const char* key) { return ini.ReadBool(SettingsSection, key, false); }

std::string ReadSettingText(const TIniFile& ini, const char* key) { return ini.ReadString(SettingsSection, key, ""); }

TRunOptions ReadRunOptions(const TIniFile& ini) {
  TRunOptions options;
  options.DateCaption = ReadSettingFlag(ini, SettingKey::DateCaption);
  options.DatePattern = ReadSettingText(ini, SettingKey::DatePattern);
  options.Caption = ReadSettingFlag(ini, SettingKey::Caption);
  options.CaptionText = ReadSettingText(ini, SettingKey::CaptionText);
  options.Resize = ReadSettingFlag(ini, SettingKey::Resize);
  const TSizeChoice sizes[] = {TSizeChoice::Small, TSizeChoice::Medium, TSizeChoice::Large, TSizeChoice::Custom};
  for (int i = 0; i < 4; ++i) {
    if (ReadSettingFlag(ini, SettingKey::Sizes[i])) options.Size = sizes[i];
  }
  options.CustomWidth = ReadSettingText(ini, SettingKey::CustomWidth);
  options.CustomHeight = ReadSettingText(ini, SettingKey::CustomHeight);
  options.Backup = ReadSettingFlag(ini, SettingKey::Backup);
  return options;
}
