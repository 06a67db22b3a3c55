#include "ImageOps.h"

#include "Picture.h"
#include "SysUtils.h"

// Placeholder until the JPEG engine lands: the run must fail loudly, never skip silently.
namespace {
int GScreenPixelsPerInch = 96;
}

void SetScreenPixelsPerInch(int dotsPerInch) { GScreenPixelsPerInch = dotsPerInch > 0 ? dotsPerInch : 96; }
int ScreenPixelsPerInch() { return GScreenPixelsPerInch; }

void ResizeImage(TPictureHolder&, const std::string& path, int32_t, int32_t) {
  throw Exception("Cannot resize \"" + path + "\": the JPEG engine is not built in");
}

void AddCaption(const std::string& path, const std::string&, int32_t) {
  throw Exception("Cannot add a caption to \"" + path + "\": the JPEG engine is not built in");
}
