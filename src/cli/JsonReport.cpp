// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "JsonReport.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "JPEGImage.h"

namespace {

// Whether text is UTF-8 as JSON may carry it; writes into shown the text with U+FFFD for
// each byte that is not part of a valid sequence.
bool ValidUtf8(const std::string& text, std::string& shown) {
  bool valid = true;
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence's length: 0xC3 >> 5 is 6, so two bytes. A
    // continuation byte on its own (0x80 to 0xBF) or anything from 0xF8 up matches no case, gets
    // length 0 and fails the next check.
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    bool ok = length > 0 && i + length <= text.size();
    uint32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    for (size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (ok && ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
               (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) {
      // Example: C0 AF passes the bit tests and decodes to 0x2F, but that value fits in one byte,
      // so the two-byte form is refused.
      ok = false;
    }
    if (ok) {
      shown.append(text, i, length);
      i += length;
    } else {
      shown += "\xEF\xBF\xBD";
      valid = false;
      // Only one byte is skipped, so the bytes after a bad lead are examined afresh: E2 82 41
      // gives U+FFFD twice and then "A", and the readable letter is not lost.
      ++i;
    }
  }
  return valid;
}

// Turns each three bytes into four digits of six bits and pads the rest with "=". For "M" (0x4D),
// n is 0x4D0000, its top two groups are 19 and 16, and the text is "TQ==".
std::string Base64(const std::string& bytes) {
  static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  size_t i = 0;
  // Written as i + 2 < size, not i < size - 2, because size is unsigned and would wrap for an
  // empty or one-byte text.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter: where char is signed, a byte from 0x80 up would extend its sign over the
    // other two.
    const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    text += {Digits[n >> 18], Digits[(n >> 12) & 63], Digits[(n >> 6) & 63], Digits[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    text += {Digits[n >> 18], Digits[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += {Digits[n >> 18], Digits[(n >> 12) & 63], Digits[(n >> 6) & 63], '='};
  }
  return text;
}

// Adds one field for valid text and two otherwise, so a reader can test for the "_base64" field to
// learn whether the plain one is exact.
void PutText(nlohmann::ordered_json& object, const char* name, const std::string& text) {
  std::string shown;
  if (ValidUtf8(text, shown)) {
    object[name] = text;
  } else {
    object[name] = shown;
    object[std::string(name) + "_base64"] = Base64(text);
  }
}

// An unknown number is written as null and not left out, so the field is present in each line.
template <typename T>
void PutNumber(nlohmann::ordered_json& object, const char* name, const std::optional<T>& value) {
  if (value) {
    object[name] = *value;
  } else {
    object[name] = nullptr;
  }
}

}  // namespace

// The ordered object keeps fields in the order they are put in here, which makes the lines alike
// to read. An empty Output or Backup becomes null, not "".
std::string JsonLine(const TEntryReport& report) {
  nlohmann::ordered_json object;
  PutText(object, "input", report.Input);
  if (report.Output.empty()) {
    object["output"] = nullptr;
  } else {
    PutText(object, "output", report.Output);
  }
  if (report.Backup.empty()) {
    object["backup"] = nullptr;
  } else {
    PutText(object, "backup", report.Backup);
  }
  switch (report.Outcome) {
    // Text is not written for a finished entry; the other outcomes carry it under a name of their
    // own ("reason", "message" or "plan").
    case TEntryReport::TOutcome::Done: object["outcome"] = "done"; break;
    case TEntryReport::TOutcome::Skipped:
      object["outcome"] = "skipped";
      PutText(object, "reason", report.Text);
      break;
    case TEntryReport::TOutcome::Failed:
      object["outcome"] = "failed";
      PutText(object, "message", report.Text);
      break;
    case TEntryReport::TOutcome::Planned:
      object["outcome"] = "planned";
      PutText(object, "plan", report.Text);
      break;
  }
  PutNumber(object, "width_before", report.WidthBefore);
  PutNumber(object, "height_before", report.HeightBefore);
  PutNumber(object, "width_after", report.WidthAfter);
  PutNumber(object, "height_after", report.HeightAfter);
  PutNumber(object, "bytes_before", report.BytesBefore);
  PutNumber(object, "bytes_after", report.BytesAfter);
  object["milliseconds"] = report.Milliseconds;
  // Every text put in is valid UTF-8 by now; replace guards a message from a library.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The line is built before the lock is taken, so threads wait for each other only while writing.
// Text and line break go out in one call under the lock, which keeps lines of different entries
// from mixing.
void TJsonReport::Write(const TEntryReport& report) {
  const std::string line = JsonLine(report) + "\n";
  const std::lock_guard lock(FLock);
  std::fwrite(line.data(), 1, line.size(), FOut);
  std::fflush(FOut);
}

// Fills in what it can and leaves the rest as the caller passed it: nothing for a path that is not
// a regular file, only bytes when the header cannot be read.
void MeasurePicture(const std::string& path, std::optional<int>& width, std::optional<int>& height,
                    std::optional<int64_t>& bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  bytes = st.st_size;
  try {
    const TJPEGHeader header = ReadJPEGHeader(path);
    // Orientations from 5 up turn the picture by a quarter, so the sides change places: stored as
    // 4000 x 3000 with orientation 6, it is reported as 3000 wide and 4000 high.
    const bool turned = header.Orientation >= 5;
    width = turned ? header.StoredHeight : header.StoredWidth;
    height = turned ? header.StoredWidth : header.StoredHeight;
  } catch (...) {
    // Not a picture that can be read: its size stays unknown.
  }
}
