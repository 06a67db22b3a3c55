// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptionText.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace {

// Composes the caption from a date pattern and free text, and reads EXIF dates into the TDate
// which that composition takes. ExpandDatePattern chains passes of ReplaceAll, BuildCaptionText
// joins and trims the parts, and TCaptionParts::Text does the same from stored options for another
// date. ReplaceAll resumes its search behind each token in the source text; the token must not be
// empty, or the search would not advance.
std::string ReplaceAll(const std::string& text, const std::string& token, const std::string& value) {
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, from)) {
    result.append(text, from, at - from);
    result += value;
    from = at + token.size();
  }
  result.append(text, from, std::string::npos);
  return result;
}

std::string PaddedYear(int year) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d", year);
  return buffer;
}

}  // namespace

TDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  return TDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string ExpandDatePattern(const std::string& pattern, const TDate& today) {
  // Each pass works on the result of the one before; the digits put in cannot form a later token.
  // On 5 March 2026 "MM/DD/YY" becomes "3/DD/YY", "3/DD/2026" and then "3/5/2026", month and day
  // unpadded.
  std::string text = ReplaceAll(pattern, "MM", std::to_string(today.Month));
  text = ReplaceAll(text, "YY", std::to_string(today.Year));
  text = ReplaceAll(text, "yyyy", PaddedYear(today.Year));
  return ReplaceAll(text, "DD", std::to_string(today.Day));
}

std::string BuildCaptionText(bool dateCaptionOn, const std::string& datePattern, bool captionOn,
                             const std::string& caption, const TDate& today) {
  std::string text;
  if (dateCaptionOn) text = ExpandDatePattern(datePattern, today);
  // The blank goes in even without a date before it; the trimming below removes it.
  if (captionOn) text += " " + caption;
  // Without the cast, a signed char would make UTF-8 bytes negative, and accented letters at the
  // ends would be trimmed.
  auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) < 33; };
  size_t first = 0;
  while (first < text.size() && isTrimmed(text[first])) ++first;
  size_t last = text.size();
  while (last > first && isTrimmed(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string TCaptionParts::Text(const TDate& date) const {
  return BuildCaptionText(DateCaption, DatePattern, Caption, CaptionText, date);
}

bool ParseExifDate(const std::string& text, TDate& date) {
  // The length is tested first, so the fixed positions read here and below exist.
  if (text.size() < 10 || (text.size() > 10 && text[10] != ' ') || text[4] != ':' || text[7] != ':') return false;
  auto number = [&](size_t from, size_t length, int& value) {
    value = 0;
    for (size_t i = from; i < from + length; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  // Filled apart from date, which stays untouched when the text is refused.
  TDate read;
  if (!number(0, 4, read.Year) || !number(5, 2, read.Month) || !number(8, 2, read.Day)) return false;
  static constexpr int DaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = read.Year % 4 == 0 && (read.Year % 100 != 0 || read.Year % 400 == 0);
  // The month's range must be settled before it indexes DaysIn. February has 29 there, and the
  // leap test then refuses that day in 1900 but not in 2000.
  if (read.Year < 1 || read.Month < 1 || read.Month > 12 || read.Day < 1) return false;
  if (read.Day > DaysIn[read.Month - 1] || (read.Month == 2 && read.Day == 29 && !leap)) return false;
  date = read;
  return true;
}
