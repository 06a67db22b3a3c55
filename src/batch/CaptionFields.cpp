// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptionFields.h"

#include <cmath>
#include <cstdio>

#include "SysUtils.h"

namespace {

// Expands the fields of a caption in one pass from left to right, trying doubled braces first and
// then the names in this table. FieldValue formats each match, and its text is not scanned again,
// so a photo whose name contains "{camera}" keeps it. NeedsPhotoFacts searches for the same names,
// which lets a caller leave the photo's data unread. A name added here needs its own branch in
// FieldValue, where one without a branch is taken for the date.
const char* const FieldNames[] = {"{name}", "{camera}", "{taken}", "{exposure}"};

// A number with as many decimals as it needs, up to one: 2.8, 8, 11.
std::string Short(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

std::string FieldValue(const std::string& field, const TFieldValues& values) {
  if (field == "{name}") return values.Name;
  if (field == "{camera}") return CameraText(values.Facts.Make, values.Facts.Model);
  if (field == "{exposure}") return ExposureText(values.Facts.ExposureTime, values.Facts.FNumber, values.Facts.Iso);
  // Reached for {taken}; a date that does not parse gives an empty value, which the caller counts
  // as missing.
  TDate date;
  if (!ParseExifDate(values.Facts.Taken, date)) return {};
  return ExpandDatePattern(values.DatePattern, date);
}

}  // namespace

std::string CameraText(const std::string& make, const std::string& model) {
  if (make.empty()) return model;
  if (model.empty()) return make;
  // Without a blank, find gives npos and the whole make is compared. "NIKON CORPORATION" with
  // "NIKON D850" compares "nikon" and gives the model alone.
  const std::string maker = LowerCaseAscii(make.substr(0, make.find(' ')));
  if (LowerCaseAscii(model).rfind(maker, 0) == 0) return model;
  return make + " " + model;
}

std::string ExposureText(double seconds, double fNumber, long iso) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (seconds > 0) {
    // Shorter than a second as its fraction, as cameras show it; 0.3 s stays 0.3 s.
    const double inverse = 1 / seconds;
    // The allowed distance from a whole number is 5% of the inverse: 0.004 gives exactly 250, so
    // "1/250 s", while 0.3 gives 3.33, which is 0.33 off with 0.17 allowed.
    if (seconds < 1 && std::fabs(inverse - std::round(inverse)) < 0.05 * inverse) {
      add("1/" + std::to_string(std::lround(inverse)) + " s");
    } else {
      add(Short(seconds) + " s");
    }
  }
  if (fNumber > 0) add("f/" + Short(fNumber));
  if (iso > 0) add("ISO " + std::to_string(iso));
  return text;
}

std::string ExpandCaptionFields(const std::string& text, const TFieldValues& values, bool& missing) {
  std::string result;
  for (size_t i = 0; i < text.size();) {
    // Tested before the fields, so "{{name}}" comes out as "{name}" and is not expanded.
    if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      result += text[i];
      i += 2;
      continue;
    }
    bool expanded = false;
    for (const char* name : FieldNames) {
      const std::string field = name;
      if (text.compare(i, field.size(), field) != 0) continue;
      const std::string value = FieldValue(field, values);
      // Only ever set, never cleared: the caller starts it at false.
      if (value.empty()) missing = true;
      result += value;
      i += field.size();
      expanded = true;
      break;
    }
    if (!expanded) result += text[i++];
  }
  return result;
}

bool NeedsPhotoFacts(const std::string& text) {
  for (const char* name : FieldNames) {
    if (std::string(name) != "{name}" && text.find(name) != std::string::npos) return true;
  }
  return false;
}
