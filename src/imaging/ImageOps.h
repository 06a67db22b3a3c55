#pragma once
// The two operations of a batch run on one JPEG file, and what they need from the
// window: the picture holder that probes a file's stored size, and the display's
// logical resolution for the caption's point size.

#include <cstdint>
#include <string>

class TPictureHolder;

// Vertical logical resolution of the display in dots per inch; 96 until set.
void SetScreenPixelsPerInch(int dotsPerInch);
int ScreenPixelsPerInch();

// Rewrites the JPEG file at path at width x height (turned for pictures taller than
// wide), at quality 60, baseline. image1 is the probe that learns the stored size; it
// keeps the file's bytes, which are the ones decoded. A width or height of 0 or less
// raises EInvalidGraphic "Invalid picture size <w> x <h>" before the file is read.
// On any failure the file is left byte for byte as it was.
void ResizeImage(TPictureHolder& image1, const std::string& path, int32_t width, int32_t height);

// Stamps text (UTF-8) white on black at (5, 5) and rewrites the file at quality 90,
// progressive when the source had more than one scan. On any failure the file is left
// byte for byte as it was.
void AddCaption(const std::string& path, const std::string& text, int32_t fontSize);
