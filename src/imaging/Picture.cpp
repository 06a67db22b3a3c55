#include "Picture.h"

#include "SysUtils.h"

class TJPEGImage {};

TPictureHolder::TPictureHolder(int width, int height) : FWidth(width), FHeight(height) {}
TPictureHolder::~TPictureHolder() = default;

void TPictureHolder::SetSize(int width, int height) {
  FWidth = width;
  FHeight = height;
}

void TPictureHolder::LoadFromFile(const std::string& path) {
  throw Exception("Cannot load \"" + path + "\": the JPEG engine is not built in");
}
