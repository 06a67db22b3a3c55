// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "JPEGSegments.h"

#include <cstring>

#include "ExifOrientation.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

[[noreturn]] void RaiseDamaged(const std::string& path) {
  throw EInvalidGraphic(Format(_("Cannot read the metadata of \"%s\": %s"), path.c_str(), "damaged JPEG markers"));
}

bool StartsWith(const unsigned char* payload, size_t size, const char* tag, size_t tagSize) {
  return size >= tagSize && std::memcmp(payload, tag, tagSize) == 0;
}

// Whether a segment is kept: everything but application segments and comments, and of
// those only the ones that say how the pixels read.
bool KeepSegment(unsigned char marker, const unsigned char* payload, size_t size) {
  if (marker == 0xFE) return false;                    // COM
  if (marker < 0xE0 || marker > 0xEF) return true;     // tables, frame, scan, restart interval
  if (marker == 0xE0) return StartsWith(payload, size, "JFIF\0", 5);
  if (marker == 0xE2) return StartsWith(payload, size, "ICC_PROFILE\0", 12);
  if (marker == 0xEE) return StartsWith(payload, size, "Adobe", 5);
  return false;
}

void AppendSegment(std::vector<unsigned char>& out, unsigned char marker, const std::vector<unsigned char>& payload) {
  const size_t length = payload.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

std::vector<unsigned char> OrientationOnlyExif(int orientation) {
  const unsigned char value = static_cast<unsigned char>(orientation);
  return {'E', 'x', 'i', 'f', 0, 0,
          'M', 'M', 0, 42, 0, 0, 0, 8,  // big-endian TIFF header, first directory at 8
          0, 1,                         // one entry
          0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, value, 0, 0,  // Orientation, SHORT, 1 value
          0, 0, 0, 0};                  // no further directory
}

std::vector<unsigned char> WithoutMetadataSegments(const std::vector<unsigned char>& bytes, const std::string& path) {
  const size_t size = bytes.size();
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) RaiseDamaged(path);
  std::vector<unsigned char> out = {0xFF, 0xD8};
  out.reserve(size);
  int orientation = 1;
  bool exifPlaced = false;
  // The orientation block goes after a leading JFIF header, which must come first.
  auto placeExif = [&] {
    if (exifPlaced) return;
    exifPlaced = true;
    if (orientation != 1) AppendSegment(out, 0xE1, OrientationOnlyExif(orientation));
  };
  // The EXIF block may come after the first segments: its orientation is read in a
  // first pass over the header.
  for (size_t at = 2; at + 4 <= size && bytes[at] == 0xFF;) {
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    const size_t length = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > size) break;
    if (marker == 0xE1 && StartsWith(&bytes[at + 4], length - 2, "Exif\0\0", 6)) {
      orientation = ReadExifOrientation(&bytes[at + 4], length - 2);
      break;
    }
    at += 2 + length;
  }

  size_t at = 2;
  while (at < size) {
    if (bytes[at] != 0xFF) RaiseDamaged(path);
    while (at + 1 < size && bytes[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 1 >= size) break;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xD9) {  // the end of the picture: what follows is dropped
      out.insert(out.end(), {0xFF, 0xD9});
      return out;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      out.insert(out.end(), {0xFF, marker});
      at += 2;
      continue;
    }
    if (at + 4 > size) RaiseDamaged(path);
    const size_t length = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > size) RaiseDamaged(path);
    const unsigned char* payload = &bytes[at + 4];
    const bool keep = KeepSegment(marker, payload, length - 2);
    if (!(marker == 0xE0 && keep)) placeExif();
    if (keep) out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    at += 2 + length;
    if (marker != 0xDA) continue;
    // The coded data of a scan runs to the next marker that is neither a stuffed 0xFF
    // nor a restart marker.
    size_t end = at;
    while (end + 1 < size &&
           !(bytes[end] == 0xFF && bytes[end + 1] != 0x00 && !(bytes[end + 1] >= 0xD0 && bytes[end + 1] <= 0xD7))) {
      ++end;
    }
    if (end + 1 >= size) end = size;  // a file cut short keeps what it has
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return out;
}
