#include "ImageOps.h"

#include <atomic>
#include <utility>

#include "Bitmap.h"
#include "JPEGImage.h"
#include "Picture.h"
#include "SysUtils.h"
#include "TextStamp.h"

namespace {
// Set once at start by the window's thread; atomic so a headless program that works on
// files in parallel may read it from any thread.
std::atomic<int> GScreenPixelsPerInch{96};

constexpr int CaptionX = 5;
constexpr int CaptionY = 5;
constexpr const char* CaptionFace = "Terminal";
constexpr int ResizeQuality = 60;
}  // namespace

void SetScreenPixelsPerInch(int dotsPerInch) { GScreenPixelsPerInch = dotsPerInch > 0 ? dotsPerInch : 96; }
int ScreenPixelsPerInch() { return GScreenPixelsPerInch; }

void ResizeImage(TPictureHolder& image1, const std::string& path, int32_t width, int32_t height) {
  // Refused before the file is read, so nothing is written and no raster is made.
  if (width <= 0 || height <= 0) {
    throw EInvalidGraphic("Invalid picture size " + IntToStr(width) + " x " + IntToStr(height));
  }
  TJPEGImage::CheckEncodableSize(width, height);

  image1.LoadFromFile(path);
  if (image1.Height() > image1.Width()) std::swap(width, height);

  TBitmap target;
  target.SetSize(width, height);
  {
    // The probe holds the whole file already: decoding its bytes spares a second read
    // and a second copy, and the picture decoded is the one whose size turned the target.
    TJPEGImage source;
    if (const TJPEGImage* probed = image1.Picture()) {
      source.Assign(*probed);
    } else {
      source.LoadFile(path);
    }
    target.DrawStretched(source.DecodedRaster(), TRect{0, 0, width, height});
  }
  TJPEGImage result;
  result.AssignRaster(std::move(target));
  result.Quality = ResizeQuality;
  result.Encode();
  result.SaveFile(path);
}

void AddCaption(const std::string& path, const std::string& text, int32_t fontSize) {
  TJPEGImage image;
  image.LoadFile(path);
  // Taken over rather than copied: the object's own raster is dropped by AssignRaster
  // anyway, so the stamp draws on the only copy of the pixels.
  TBitmap raster = image.TakeDecodedRaster();
  StampText(raster, CaptionX, CaptionY, text, CaptionFace, fontSize, ScreenPixelsPerInch(), RGBWhite, RGBBlack);
  image.AssignRaster(std::move(raster));
  image.SaveFile(path);
}
