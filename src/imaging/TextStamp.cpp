// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TextStamp.h"

// What this file relies on from fontconfig: a pattern names what is wanted (family,
// weight, slant); FcConfigSubstitute and FcDefaultSubstitute fill in the system's rules,
// and FcFontMatch always returns the closest installed face, even for a family that does
// not exist. So "is there a face called X" is answered by comparing the family names of
// the match with X; only the last fallback, "monospace", accepts whatever comes back.
// The match gives the face's file and its index within the file, which FreeType opens.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "SysUtils.h"
#include "Translations.h"

namespace {

struct TFcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using TFcPatternPtr = std::unique_ptr<FcPattern, TFcPatternDeleter>;

struct TFcConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using TFcConfigPtr = std::unique_ptr<FcConfig, TFcConfigDeleter>;

struct TFtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using TFtLibraryPtr = std::unique_ptr<FT_LibraryRec_, TFtLibraryDeleter>;

struct TFtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using TFtFacePtr = std::unique_ptr<FT_FaceRec_, TFtFaceDeleter>;

// Glyph bitmaps grow with the square of the size: far beyond any caption size.
constexpr int MaxEmPixels = 4096;

struct TFaceLocation {
  std::string File;
  int Index = 0;
  std::string Family;
};

std::string PatternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return std::string();
  return reinterpret_cast<const char*>(value);
}

int PatternInteger(FcPattern* pattern, const char* object, int fallback) {
  int value = 0;
  return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

// The installed face of family name in regular style; exact: only a face carrying that
// family name counts.
bool MatchFace(FcConfig* config, const std::string& family, bool exact, TFaceLocation& location) {
  TFcPatternPtr wanted(FcPatternCreate());
  if (!wanted) return false;
  FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
  if (!FcConfigSubstitute(config, wanted.get(), FcMatchPattern)) return false;
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  TFcPatternPtr match(FcFontMatch(config, wanted.get(), &result));
  if (!match || result != FcResultMatch) return false;
  const std::string file = PatternString(match.get(), FC_FILE);
  if (file.empty()) return false;
  std::string matchedFamily = PatternString(match.get(), FC_FAMILY);
  if (exact) {
    bool named = false;
    for (int i = 0;; ++i) {
      const std::string candidate = PatternString(match.get(), FC_FAMILY, i);
      if (candidate.empty()) break;
      if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(candidate.c_str()),
                             reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
        named = true;
        matchedFamily = candidate;
        break;
      }
    }
    if (!named) return false;
  }
  location.File = file;
  location.Index = PatternInteger(match.get(), FC_INDEX, 0);
  location.Family = matchedFamily;
  return true;
}

// Font look-ups are slow and the installed faces do not change while the program runs:
// each name is resolved once.
TFaceLocation FindFace(const std::string& faceName) {
  static std::mutex guard;
  static std::map<std::string, TFaceLocation> resolved;
  // Loaded on first use and released when the program ends (after its threads are done),
  // so that a leak checker sees nothing left behind.
  static TFcConfigPtr config;

  std::lock_guard<std::mutex> lock(guard);
  const auto known = resolved.find(faceName);
  if (known != resolved.end()) return known->second;
  if (!config) config.reset(FcInitLoadConfigAndFonts());
  if (!config) throw EInvalidGraphic(_("Cannot load the font configuration"));

  TFaceLocation location;
  const bool found = MatchFace(config.get(), faceName, true, location) ||
                     MatchFace(config.get(), "Terminus (TTF)", true, location) ||
                     MatchFace(config.get(), "Terminus", true, location) ||
                     MatchFace(config.get(), "monospace", false, location);
  if (!found) throw EInvalidGraphic(Format(_("No font found for \"%s\""), faceName.c_str()));
  resolved.emplace(faceName, location);
  return location;
}

// One code point per character; a byte that does not start a well-formed sequence
// stands for U+FFFD, which shows the missing-glyph shape where the face lacks it.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char lead = p[i];
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    bool valid = length > 0 && i + static_cast<size_t>(length) <= n;
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char next = p[i + static_cast<size_t>(k)];
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
      out.push_back(code);
      i += static_cast<size_t>(length);
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

// A face opened at the caption's size, with the cell metrics in whole pixels.
class TCaptionFont {
public:
  TCaptionFont(const std::string& faceName, int pointSize, int pixelsPerInch);

  int Ascent() const { return FAscent; }
  int CellHeight() const { return FAscent + FDescent; }
  // Loads (and with render, draws into the face's glyph slot) the glyph of code.
  FT_GlyphSlot Load(char32_t code, bool render);

private:
  void FitCellToGlyphs();

  TFtLibraryPtr FLibrary;
  TFtFacePtr FFace;
  int FAscent = 0;
  int FDescent = 0;
};

TCaptionFont::TCaptionFont(const std::string& faceName, int pointSize, int pixelsPerInch) {
  const TFaceLocation location = FindFace(faceName);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw EInvalidGraphic(_("Cannot start the font renderer"));
  FLibrary.reset(library);
  FT_Face face = nullptr;
  if (FT_New_Face(library, location.File.c_str(), location.Index, &face) != 0) {
    throw EInvalidGraphic(Format(_("Cannot open font file \"%s\""), location.File.c_str()));
  }
  FFace.reset(face);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  const int em = std::min(FontPixelHeight(pointSize, pixelsPerInch), MaxEmPixels);
  FT_Error sized = 1;
  // A scalable face with bitmap strikes (Terminus) takes the strike of exactly this
  // size where it has one, and its outlines otherwise.
  if (FT_IS_SCALABLE(face)) sized = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
  if (sized != 0 && face->num_fixed_sizes > 0) {
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      const long distance = std::labs((face->available_sizes[i].y_ppem + 32) / 64 - em);
      const long bestDistance = std::labs((face->available_sizes[best].y_ppem + 32) / 64 - em);
      if (distance < bestDistance) best = i;
    }
    sized = FT_Select_Size(face, best);
  }
  if (sized != 0) throw EInvalidGraphic(Format(_("Cannot size font \"%s\""), location.Family.c_str()));
  // 26.6 fixed point; arithmetic shifts round towards the outside of the cell.
  FAscent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  FDescent = static_cast<int>(-(face->size->metrics.descender >> 6));
  FitCellToGlyphs();
  if (FAscent + FDescent <= 0) {
    FAscent = em;
    FDescent = 0;
  }
}

// A scalable face reports its outline metrics even where a bitmap strike draws the
// glyphs, and a strike's cell can reach lower than those (Terminus at 16 pixels: 12 up,
// 4 down, against 14 and 3). The cell is therefore taken from the glyphs of printable
// ASCII: a strike's own extent replaces the metrics, an outline's extends them, so
// that no ordinary glyph is cut by its own box.
void TCaptionFont::FitCellToGlyphs() {
  int ascent = 0, descent = 0;
  bool strike = false;
  for (char32_t code = 0x20; code < 0x7F; ++code) {
    const FT_GlyphSlot glyph = Load(code, false);
    if (!glyph) continue;
    strike = strike || glyph->format == FT_GLYPH_FORMAT_BITMAP;
    const long top = (glyph->metrics.horiBearingY + 63) >> 6;
    const long bottom = (glyph->metrics.height - glyph->metrics.horiBearingY + 63) >> 6;
    ascent = std::max(ascent, static_cast<int>(top));
    descent = std::max(descent, static_cast<int>(bottom));
  }
  if (ascent + descent <= 0) return;
  if (strike) {
    FAscent = ascent;
    FDescent = descent;
  } else {
    FAscent = std::max(FAscent, ascent);
    FDescent = std::max(FDescent, descent);
  }
}

FT_GlyphSlot TCaptionFont::Load(char32_t code, bool render) {
  const FT_UInt index = FT_Get_Char_Index(FFace.get(), code);  // 0: the missing glyph
  FT_Int32 flags = FT_LOAD_TARGET_MONO;
  if (render) flags |= FT_LOAD_RENDER;
  if (FT_Load_Glyph(FFace.get(), index, flags) != 0 && FT_Load_Glyph(FFace.get(), 0, flags) != 0) return nullptr;
  return FFace->glyph;
}

int Advance(FT_GlyphSlot glyph) { return glyph ? static_cast<int>((glyph->advance.x + 32) >> 6) : 0; }

bool GlyphPixelSet(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
  const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[column >> 3] >> (7 - (column & 7))) & 1;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return line[column] >= 128;
  return false;
}

}  // namespace

int FontPixelHeight(int pointSize, int pixelsPerInch) {
  if (pointSize == 0) return 16;
  const int dpi = pixelsPerInch > 0 ? pixelsPerInch : 96;
  const double pixels = std::fabs(static_cast<double>(pointSize)) * dpi / 72.0;
  return static_cast<int>(std::min(std::round(pixels), 1e9));
}

std::string ResolveFontFamily(const std::string& faceName) { return FindFace(faceName).Family; }

TTextExtent MeasureText(const std::string& text, const std::string& faceName, int pointSize, int pixelsPerInch) {
  if (text.empty()) return {};
  TCaptionFont font(faceName, pointSize, pixelsPerInch);
  int64_t width = 0;
  for (const char32_t code : DecodeUtf8(text)) width += Advance(font.Load(code, false));
  return TTextExtent{static_cast<int>(std::min<int64_t>(width, INT32_MAX)), font.CellHeight()};
}

void StampText(TBitmap& raster, int x, int y, const std::string& text, const std::string& faceName,
               int pointSize, int pixelsPerInch, TRGB textColour, TRGB backgroundColour) {
  if (text.empty()) return;
  TCaptionFont font(faceName, pointSize, pixelsPerInch);
  const std::u32string codes = DecodeUtf8(text);
  int64_t boxWidth = 0;
  for (const char32_t code : codes) boxWidth += Advance(font.Load(code, false));

  // The box, clipped to the raster; glyph pixels are clipped to the same rectangle.
  const int64_t boxRight = static_cast<int64_t>(x) + boxWidth;
  const int64_t boxBottom = static_cast<int64_t>(y) + font.CellHeight();
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = static_cast<int>(std::min<int64_t>(boxRight, raster.Width()));
  const int bottom = static_cast<int>(std::min<int64_t>(boxBottom, raster.Height()));
  if (left >= right || top >= bottom) return;

  const bool indexed = raster.PixelFormat() == TPixelFormat::pf8bit;
  const uint8_t textIndex = indexed ? raster.NearestIndex(textColour) : 0;
  const uint8_t backgroundIndex = indexed ? raster.NearestIndex(backgroundColour) : 0;
  uint8_t* pixels = raster.MutablePixels();
  const size_t rowBytes = raster.RowBytes();
  auto paint = [&](int px, int py, bool foreground) {
    uint8_t* p = pixels + static_cast<size_t>(py) * rowBytes;
    if (indexed) {
      p[px] = foreground ? textIndex : backgroundIndex;
    } else {
      const TRGB& c = foreground ? textColour : backgroundColour;
      p += static_cast<size_t>(px) * 3;
      p[0] = c.R;
      p[1] = c.G;
      p[2] = c.B;
    }
  };
  for (int py = top; py < bottom; ++py) {
    for (int px = left; px < right; ++px) paint(px, py, false);
  }

  const int64_t baseline = static_cast<int64_t>(y) + font.Ascent();
  int64_t pen = x;
  for (const char32_t code : codes) {
    if (pen >= right) break;
    const FT_GlyphSlot glyph = font.Load(code, true);
    if (!glyph) continue;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int64_t originX = pen + glyph->bitmap_left;
    const int64_t originY = baseline - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int64_t py = originY + row;
      if (py < top || py >= bottom) continue;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int64_t px = originX + column;
        if (px < left || px >= right) continue;
        if (GlyphPixelSet(bitmap, row, column)) paint(static_cast<int>(px), static_cast<int>(py), true);
      }
    }
    pen += Advance(glyph);
  }
}
