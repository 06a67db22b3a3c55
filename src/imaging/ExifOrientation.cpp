// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExifOrientation.h"

#include <memory>

#include <libexif/exif-data.h>

namespace {

struct TExifDataDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using TExifDataPtr = std::unique_ptr<ExifData, TExifDataDeleter>;

constexpr int AsStored = 1;

}  // namespace

int ReadExifOrientation(const unsigned char* payload, size_t size) {
  if (!payload || size == 0) return AsStored;
  TExifDataPtr exif(exif_data_new());
  if (!exif) return AsStored;
  // Only reading: the parser must not "repair" entries on the way in.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif.get(), payload, static_cast<unsigned int>(size));
  // The first IFD describes the main picture; the second one the thumbnail.
  ExifContent* main = exif->ifd[EXIF_IFD_0];
  ExifEntry* entry = main ? exif_content_get_entry(main, EXIF_TAG_ORIENTATION) : nullptr;
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data || entry->size < 2) {
    return AsStored;
  }
  const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
  return value >= 1 && value <= 8 ? value : AsStored;
}
