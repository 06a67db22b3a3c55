// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The caption a run stamps on every picture, composed once per run from the two
// caption options and the local date.

#include <string>

struct TDate {
  int Year = 1970;
  int Month = 1;  // 1 to 12
  int Day = 1;    // 1 to 31
};

// Today in local time.
TDate LocalToday();

// Replaces, in this order, "MM" (month), "YY" (the whole year), "yyyy" (year padded to
// four digits) and "DD" (day), case-sensitive, every occurrence, scanning left to
// right; inserted digits are never scanned again by the same token.
std::string ExpandDatePattern(const std::string& pattern, const TDate& today);

// The expanded pattern when the date caption is on, then " " + caption when the
// caption is on; trimmed of every byte below 33 at both ends.
std::string BuildCaptionText(bool dateCaptionOn, const std::string& datePattern, bool captionOn,
                             const std::string& caption, const TDate& today);

// The options a caption is composed from, kept for a caption that takes each photo's
// own date.
struct TCaptionParts {
  bool DateCaption = false;
  std::string DatePattern;
  bool Caption = false;
  std::string CaptionText;

  // BuildCaptionText of these parts on date.
  std::string Text(const TDate& date) const;
};

// The date of an EXIF date and time, "YYYY:MM:DD" followed by nothing or by a blank and
// the time (which is not read). False for any other text and for a day the calendar
// does not have.
bool ParseExifDate(const std::string& text, TDate& date);
