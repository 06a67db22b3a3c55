// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RunSettings.h"

#include "IniFiles.h"

// Carries run options between TRunOptions and an ini file by walking RunSettings. Reading first
// collects a value for every key, then applies them through WithSettingValues, so size flags are
// resolved in table order. Writing is the reverse walk, asking FlagIn for each flag.
bool TSetting::FlagIn(const TRunOptions& options) const { return Flag ? options.*Flag : options.Size == Size; }

void TSetting::SetFlagIn(TRunOptions& options, bool value) const {
  if (Flag) {
    options.*Flag = value;
  } else if (value) {
    options.Size = Size;
  } else if (options.Size == Size) {
    // With Large chosen, a false size4 changes nothing; a false size3 gives None.
    options.Size = TSizeChoice::None;
  }
}

TRunOptions WithSettingValues(TRunOptions options, const TSettingValues& values) {
  for (const TSetting& setting : RunSettings) {
    const auto value = values.find(setting.Key);
    if (value == values.end()) continue;
    if (setting.Kind == TSettingKind::Text) {
      // The variant must hold the row's kind, or std::get throws std::bad_variant_access.
      options.*setting.Text = std::get<std::string>(value->second);
    } else {
      setting.SetFlagIn(options, std::get<bool>(value->second));
    }
  }
  return options;
}

TRunOptions ReadRunOptions(const TIniFile& ini) {
  const TRunOptions defaults;
  TSettingValues values;
  for (const TSetting& setting : RunSettings) {
    if (setting.Kind == TSettingKind::Text) {
      values[setting.Key] = ini.ReadString(SettingsSection, setting.Key, defaults.*setting.Text);
    } else {
      values[setting.Key] = ini.ReadBool(SettingsSection, setting.Key, setting.FlagIn(defaults));
    }
  }
  return WithSettingValues(defaults, values);
}

void WriteRunOptions(TIniFile& ini, const TRunOptions& options) {
  for (const TSetting& setting : RunSettings) {
    if (setting.Kind == TSettingKind::Text) {
      ini.WriteString(SettingsSection, setting.Key, options.*setting.Text);
    } else {
      // False size keys are written too: saving Medium must overwrite an old true size3, which
      // would win when read back.
      ini.WriteBool(SettingsSection, setting.Key, setting.FlagIn(options));
    }
  }
}
