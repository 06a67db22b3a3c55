// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SysUtils.h"
#include "Translations.h"

#include <cstring>

// Converts between text and integers, splits paths and words error messages, keeping no state
// between calls. TryStrToInt scans left to right past blanks, sign and hexadecimal prefix, gathers
// digits in a 64-bit magnitude and applies the sign last; value is written only on success.
// StrToInt turns its failure into EConvertError.
bool TryStrToInt(const std::string& text, int32_t& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  }
  // Without a digit left to read the text is refused, so "", "-" and "0x" all fail here.
  if (i == n) return false;

  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    // Checked after each digit, so the magnitude is at most 0xFFFFFFFF before the next
    // multiplication and 64 bits cannot overflow, however long the text.
    if (magnitude > 0xFFFFFFFFull) return false;
  }

  if (hex) {
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Unsigned negation wraps: "-$1" becomes 0xFFFFFFFF, which reads as -1.
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
  }
  if (negative) {
    // The negative side reaches one further, to -2147483648; the negation is done in 64 bits
    // because 2147483648 does not fit in 32 signed ones.
    if (magnitude > 0x80000000ull) return false;
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > 0x7FFFFFFFull) return false;
    value = static_cast<int32_t>(magnitude);
  }
  return true;
}

int32_t StrToInt(const std::string& text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError(Format(_("'%s' is not a valid integer value"), text.c_str()));
  return value;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string LowerCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SysErrorMessage(int errorCode) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errorCode, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

std::string ShownErrorText(const std::string& message) {
  // Compared as unsigned bytes, so a message ending in a non-ASCII UTF-8 character gets the stop
  // too; one ending in ")" or "!" does not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
    return message + ".";
  }
  return message;
}
