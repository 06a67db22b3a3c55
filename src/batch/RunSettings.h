// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The options of a run as the window shows and saves them, and their one table: each
// option's key in the settings file, its kind and where it lives in the options. The
// window's load and save and quorvel-batch's reading and overrides all walk this table,
// so both programs read one file the same way.

#include <map>
#include <string>
#include <variant>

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

// The twelve values of a run. Nothing ticked, no size chosen and empty texts by default,
// which is also what a missing or unreadable key reads as.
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

enum class TSettingKind { Flag, Text };

// One option of the settings file. The four size keys are flags that each stand for one
// size: exclusive buttons in the window, one TSizeChoice in the options.
struct TSetting {
  const char* Key;
  TSettingKind Kind;
  bool TRunOptions::*Flag = nullptr;          // a flag of its own
  TSizeChoice Size = TSizeChoice::None;       // else the size a size key stands for
  std::string TRunOptions::*Text = nullptr;   // a text

  // A flag's value in options: for a size key, whether options have its size.
  bool FlagIn(const TRunOptions& options) const;
  // Sets a flag in options. A size key set chooses its size; cleared, it leaves another
  // choice alone, so that of several set keys the last one walked wins, as in the
  // window, whose buttons are exclusive.
  void SetFlagIn(TRunOptions& options, bool value) const;
};

// The twelve, in the order the window saves them.
inline constexpr TSetting RunSettings[] = {
    {SettingKey::DateCaption, TSettingKind::Flag, &TRunOptions::DateCaption},
    {SettingKey::DatePattern, TSettingKind::Text, nullptr, TSizeChoice::None, &TRunOptions::DatePattern},
    {SettingKey::Caption, TSettingKind::Flag, &TRunOptions::Caption},
    {SettingKey::CaptionText, TSettingKind::Text, nullptr, TSizeChoice::None, &TRunOptions::CaptionText},
    {SettingKey::Resize, TSettingKind::Flag, &TRunOptions::Resize},
    {SettingKey::Sizes[0], TSettingKind::Flag, nullptr, TSizeChoice::Small},
    {SettingKey::Sizes[1], TSettingKind::Flag, nullptr, TSizeChoice::Medium},
    {SettingKey::Sizes[2], TSettingKind::Flag, nullptr, TSizeChoice::Large},
    {SettingKey::Sizes[3], TSettingKind::Flag, nullptr, TSizeChoice::Custom},
    {SettingKey::CustomWidth, TSettingKind::Text, nullptr, TSizeChoice::None, &TRunOptions::CustomWidth},
    {SettingKey::CustomHeight, TSettingKind::Text, nullptr, TSizeChoice::None, &TRunOptions::CustomHeight},
    {SettingKey::Backup, TSettingKind::Flag, &TRunOptions::Backup},
};

// Values by key, in the settings file's two kinds; a key without a value keeps what the
// options had.
using TSettingValue = std::variant<bool, std::string>;
using TSettingValues = std::map<std::string, TSettingValue>;

// options with values set over them, in the table's order.
TRunOptions WithSettingValues(TRunOptions options, const TSettingValues& values);

// The options the window would show after loading ini: a missing or unreadable flag is
// off, a missing text empty; the size is the last of the four size keys that reads true,
// none when no key does.
TRunOptions ReadRunOptions(const TIniFile& ini);

// Puts the twelve keys into ini as the window saves them (the file is not written yet).
void WriteRunOptions(TIniFile& ini, const TRunOptions& options);
