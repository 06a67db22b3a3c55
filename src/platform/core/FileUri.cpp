// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileUri.h"

namespace {

// Converts between "file:" addresses and the bytes of local paths. LocalPathOfFileUri strips the
// scheme, then an accepted host, and decodes the escapes of what is left; each refusal returns an
// empty path. FileUriOfLocalPath goes the other way and escapes byte by byte, without checking
// that the path is absolute.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool IsLocalHost(std::string_view host, std::string_view hostName) {
  return host.empty() || SameAsciiText(host, "localhost") || (!hostName.empty() && SameAsciiText(host, hostName));
}

}  // namespace

std::string LocalPathOfFileUri(std::string_view uri, std::string_view hostName) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !SameAsciiText(uri.substr(0, scheme.size()), scheme)) return {};
  std::string_view rest = uri.substr(scheme.size());
  // The length 3 is given so that the zero byte counts as part of the set. The test runs before
  // decoding, so "%3F" still gives a name with "?" in it.
  if (rest.find_first_of(std::string_view("?#\0", 3)) != std::string_view::npos) return {};
  if (rest.starts_with("//")) {
    // The search starts after the two slashes: in "//localhost/tmp/a" it finds 11, the host is the
    // 9 characters from 2, and rest becomes "/tmp/a". In "///tmp/a" it finds 2 and the host is
    // empty.
    const size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) return {};
    if (!IsLocalHost(rest.substr(2, slash - 2), hostName)) return {};
    rest = rest.substr(slash);
  }
  if (!rest.starts_with('/')) return {};

  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie within rest before they are read. "%41" gives 4 and 1, so 4 * 16 + 1 =
    // 65, the letter A.
    const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return {};
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::string FileUriOfLocalPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += c;
    } else {
      // A plain char may be negative from 0x80 up and would index outside kHex; as unsigned, 0xE9
      // gives "%E9".
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}
