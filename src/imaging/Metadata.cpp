// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Metadata.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

// exiv2 0.27 hands its images out as std::auto_ptr (Image::AutoPtr), which the
// standard library marks deprecated; its interface offers no other type to take them in.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "FileUtils.h"
#include "SysUtils.h"
#include "Translations.h"

// exiv2's model, as used here: an Image reads its metadata into three containers (EXIF,
// IPTC, XMP) plus the comment and the colour profile; writing an Image rebuilds its
// metadata segments from those containers and copies the other segments and the
// compressed data as they are. Containers hold keys such as "Exif.Photo.PixelXDimension"
// whose group ("Photo", "GPSInfo") is the directory they live in.

namespace {

// What exiv2 reported as an error on this thread while reading; it reports through one
// process-wide handler, so each call collects its own.
thread_local std::string* GErrorsSeen = nullptr;

void CollectErrors(int level, const char* message) {
  if (level < Exiv2::LogMsg::error || !GErrorsSeen || !GErrorsSeen->empty()) return;
  *GErrorsSeen = message ? message : "";
  while (!GErrorsSeen->empty() && (GErrorsSeen->back() == '\n' || GErrorsSeen->back() == ' ')) GErrorsSeen->pop_back();
}

// The XMP toolkit is set up once per process and guarded by a lock, as exiv2 asks of a
// program that reads XMP on several threads; nothing is written to standard error.
std::mutex GXmpLock;

void LockXmp(void* lock, bool locking) {
  auto* mutex = static_cast<std::mutex*>(lock);
  if (locking) {
    mutex->lock();
  } else {
    mutex->unlock();
  }
}

void SetUpOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
    Exiv2::LogMsg::setHandler(CollectErrors);
    Exiv2::XmpParser::initialize(LockXmp, &GXmpLock);
  });
}

[[noreturn]] void RaiseDamaged(const std::string& path, const std::string& what) {
  throw EInvalidGraphic(Format(_("Cannot read the metadata of \"%s\": %s"), path.c_str(), what.c_str()));
}

// Runs work, turning whatever the library throws (its own errors, and the standard
// ones it lets through on crafted files: overflow_error, out_of_range, bad_alloc) into
// the metadata error; our own errors pass as they are.
template <typename TWork>
auto Guarded(const std::string& path, TWork work) -> decltype(work()) {
  try {
    return work();
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    RaiseDamaged(path, e.what());
  } catch (...) {
    RaiseDamaged(path, "unknown error");
  }
}

// Points the error handler at errors for as long as it lives, on every way out.
class TCollectedErrors {
public:
  TCollectedErrors() { GErrorsSeen = &FErrors; }
  ~TCollectedErrors() { GErrorsSeen = nullptr; }
  TCollectedErrors(const TCollectedErrors&) = delete;
  TCollectedErrors& operator=(const TCollectedErrors&) = delete;
  const std::string& Text() const { return FErrors; }

private:
  std::string FErrors;
};

// Reads image's metadata; what exiv2 throws or reports as an error raises.
void ReadMetadataOf(Exiv2::Image& image, const std::string& path) {
  TCollectedErrors errors;
  Guarded(path, [&] { image.readMetadata(); });
  if (!errors.Text().empty()) RaiseDamaged(path, errors.Text());
}

Exiv2::Image::AutoPtr OpenInMemory(const std::vector<unsigned char>& bytes, const std::string& path) {
  Exiv2::Image::AutoPtr image =
      Guarded(path, [&] { return Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())); });
  if (image.get() == nullptr) RaiseDamaged(path, "not a picture");
  return image;
}

Exiv2::ExifData::iterator FindKey(Exiv2::ExifData& data, const std::string& key) {
  return data.findKey(Exiv2::ExifKey(key));
}
Exiv2::XmpData::iterator FindKey(Exiv2::XmpData& data, const std::string& key) {
  return data.findKey(Exiv2::XmpKey(key));
}

// Sets the value of key where metadata states it, keeping its type where the value fits.
template <typename TData>
void SetStated(TData& data, const std::string& key, uint32_t value) {
  const auto it = FindKey(data, key);
  if (it == data.end()) return;
  if (it->typeId() == Exiv2::unsignedShort && value > 0xFFFF) {
    data[key] = value;
  } else {
    it->setValue(std::to_string(value));
  }
}

template <typename TData, typename TPredicate>
void EraseWhere(TData& data, TPredicate drop) {
  for (auto it = data.begin(); it != data.end();) {
    it = drop(*it) ? data.erase(it) : std::next(it);
  }
}

// A picture a camera's maker note carries (a preview, a thumbnail of its own), or what
// locates it: like the EXIF thumbnail, it shows the old picture.
bool IsMakerPicture(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  if (!Exiv2::ExifTags::isMakerGroup(group)) return false;
  const std::string tag = datum.tagName();
  static const char* const Names[] = {"ThumbnailImage", "ThumbnailOffset", "ThumbnailLength",
                                      "PreviewIFD",     "PreviewOffset",   "PreviewLength"};
  for (const char* name : Names) {
    if (tag == name) return true;
  }
  return tag.rfind("PreviewImage", 0) == 0 ||
         (group.size() > 7 && group.compare(group.size() - 7, 7, "Preview") == 0);
}

void AdjustExif(Exiv2::ExifData& exif, uint32_t width, uint32_t height, bool keepGps, bool keepOrientation) {
  Exiv2::ExifThumb(exif).erase();
  EraseWhere(exif, IsMakerPicture);
  if (!keepGps) {
    EraseWhere(exif, [](const Exiv2::Exifdatum& datum) {
      return datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag";
    });
  }
  if (!keepOrientation) SetStated(exif, "Exif.Image.Orientation", 1);
  SetStated(exif, "Exif.Photo.PixelXDimension", width);
  SetStated(exif, "Exif.Photo.PixelYDimension", height);
  SetStated(exif, "Exif.Image.ImageWidth", width);
  SetStated(exif, "Exif.Image.ImageLength", height);
}

void AdjustXmp(Exiv2::XmpData& xmp, uint32_t width, uint32_t height, bool keepGps, bool keepOrientation) {
  // XMP's own thumbnails show the old picture as well.
  EraseWhere(xmp, [keepGps](const Exiv2::Xmpdatum& datum) {
    const std::string key = datum.key();
    if (key.rfind("Xmp.xmp.Thumbnails", 0) == 0) return true;
    // The GPS fields of the EXIF schema, also where a structure (a location) holds them.
    return !keepGps && (key.rfind("Xmp.exif.GPS", 0) == 0 || key.find("exif:GPS") != std::string::npos);
  });
  if (!keepOrientation) SetStated(xmp, "Xmp.tiff.Orientation", 1);
  SetStated(xmp, "Xmp.exif.PixelXDimension", width);
  SetStated(xmp, "Xmp.exif.PixelYDimension", height);
  SetStated(xmp, "Xmp.tiff.ImageWidth", width);
  SetStated(xmp, "Xmp.tiff.ImageLength", height);
}

// A TIFF's first directory describes its own pixel data too (its layout, compression,
// strips, palette, pages): none of it is true of a JPEG made from it.
void DropTiffImageStructure(Exiv2::ExifData& exif) {
  static const char* const Structure[] = {
      "NewSubfileType", "SubfileType",   "ImageWidth",   "ImageLength",    "BitsPerSample", "Compression",
      "PhotometricInterpretation",       "FillOrder",    "StripOffsets",   "SamplesPerPixel", "RowsPerStrip",
      "StripByteCounts", "PlanarConfiguration",          "Predictor",      "ColorMap",      "TileWidth",
      "TileLength",     "TileOffsets",   "TileByteCounts", "ExtraSamples", "SampleFormat",  "PageNumber",
      "SubIFDs",        "JPEGTables",    "YCbCrSubSampling", "InterColorProfile", "InkSet", "DotRange"};
  EraseWhere(exif, [](const Exiv2::Exifdatum& datum) {
    if (datum.groupName() != "Image") return false;
    const std::string name = datum.tagName();
    return std::any_of(std::begin(Structure), std::end(Structure), [&](const char* tag) { return name == tag; });
  });
}

}  // namespace

std::vector<unsigned char> WithSourceMetadata(const std::vector<unsigned char>& source,
                                              const std::vector<unsigned char>& result, bool keepGps,
                                              const std::string& path, bool keepOrientation) {
  SetUpOnce();
  Exiv2::Image::AutoPtr from = OpenInMemory(source, path);
  ReadMetadataOf(*from, path);
  return Guarded(path, [&] {
    Exiv2::Image::AutoPtr to = Exiv2::ImageFactory::open(result.data(), static_cast<long>(result.size()));
    // Our own encoding: its size and its colour profile, which writing keeps.
    to->readMetadata();
    const uint32_t width = static_cast<uint32_t>(to->pixelWidth());
    const uint32_t height = static_cast<uint32_t>(to->pixelHeight());

    Exiv2::ExifData exif = from->exifData();
    if (dynamic_cast<Exiv2::TiffImage*>(from.get())) DropTiffImageStructure(exif);
    AdjustExif(exif, width, height, keepGps, keepOrientation);
    Exiv2::XmpData xmp = from->xmpData();
    AdjustXmp(xmp, width, height, keepGps, keepOrientation);
    to->setExifData(exif);
    to->setXmpData(xmp);
    to->setIptcData(from->iptcData());
    to->setComment(from->comment());
    to->writeMetadata();

    Exiv2::BasicIo& io = to->io();
    io.open();
    const long size = io.size();
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    io.seek(0, Exiv2::BasicIo::beg);
    if (size > 0 && io.read(bytes.data(), size) != size) RaiseDamaged(path, "short read");
    io.close();
    return bytes;
  });
}

namespace {

// The image at path with its metadata read.
Exiv2::Image::AutoPtr ReadImageMetadata(const std::string& path) {
  SetUpOnce();
  {
    // Named as every other unreadable file is; exiv2's own message is less plain.
    TFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) RaiseOpenError(path, errno);
  }
  Exiv2::Image::AutoPtr image = Guarded(path, [&] { return Exiv2::ImageFactory::open(path, false); });
  ReadMetadataOf(*image, path);
  return image;
}

// An ASCII value without the NUL that ends it in the file and the blanks some writers
// pad with.
std::string TrimmedText(const Exiv2::Exifdatum& datum) {
  std::string text = datum.toString();
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string DateTakenOf(const Exiv2::ExifData& exif) {
  for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) continue;
    std::string text = TrimmedText(*it);
    const bool unknown = text.find_first_not_of(" :0") == std::string::npos;
    if (!unknown) return text;
  }
  return {};
}

// A rational or number of key as a number; 0 where it is missing or no positive number.
double PositiveNumber(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return 0;
  const Exiv2::Rational r = it->toRational(0);
  if (r.second == 0 || r.first <= 0 || r.second < 0) return 0;
  return static_cast<double>(r.first) / r.second;
}

}  // namespace

std::string ReadDateTaken(const std::string& path) {
  const Exiv2::Image::AutoPtr image = ReadImageMetadata(path);
  return Guarded(path, [&] { return DateTakenOf(image->exifData()); });
}

std::string ReadDateTakenOf(const std::vector<unsigned char>& source, const std::string& path) {
  SetUpOnce();
  Exiv2::Image::AutoPtr image = OpenInMemory(source, path);
  ReadMetadataOf(*image, path);
  return Guarded(path, [&] { return DateTakenOf(image->exifData()); });
}

TPhotoFacts ReadPhotoFacts(const std::string& path) {
  const Exiv2::Image::AutoPtr image = ReadImageMetadata(path);
  return Guarded(path, [&] {
  const Exiv2::ExifData& exif = image->exifData();
  TPhotoFacts facts;
  auto text = [&](const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : TrimmedText(*it);
  };
  facts.Make = text("Exif.Image.Make");
  facts.Model = text("Exif.Image.Model");
  facts.Taken = DateTakenOf(exif);
  facts.ExposureTime = PositiveNumber(exif, "Exif.Photo.ExposureTime");
  facts.FNumber = PositiveNumber(exif, "Exif.Photo.FNumber");
  facts.Iso = std::lround(PositiveNumber(exif, "Exif.Photo.ISOSpeedRatings"));
  return facts;
  });
}
