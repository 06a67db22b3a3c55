// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TextStamp.h"

// What this file relies on from fontconfig: a pattern names what is wanted (family,
// weight, slant); FcConfigSubstitute and FcDefaultSubstitute fill in the system's rules,
// and FcFontMatch always returns the closest installed face, even for a family that does
// not exist. So "is there a face called X" is answered by comparing the family names of
// the match with X; only the last fallback, "monospace", accepts whatever comes back.
// The match gives the face's file and its index within the file, which FreeType opens.
// FcFontSort on the same pattern lists every installed face in the system's order of
// preference (the caption face, then the generic families its rules add, each with the
// languages' preferred faces), trimmed of faces that add no character to those before
// them; each entry carries its character set. The first entry whose set holds a
// character is the face a desktop program would draw it from.
//
// Text the caption face cannot draw alone goes through two more libraries: FriBidi
// gives each character its embedding level and the line's visual order (Unicode's
// bidirectional algorithm), and HarfBuzz shapes each run of one face, script and
// direction into positioned glyphs (joining forms, conjuncts, marks), reading the face
// through FreeType so that its advances are the hinted ones the glyphs are drawn with.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

#include "FaceMemo.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

struct TFcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using TFcPatternPtr = std::unique_ptr<FcPattern, TFcPatternDeleter>;

struct TFcFontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using TFcFontSetPtr = std::unique_ptr<FcFontSet, TFcFontSetDeleter>;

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

struct THbFontDeleter {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
using THbFontPtr = std::unique_ptr<hb_font_t, THbFontDeleter>;

struct THbBufferDeleter {
  void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
using THbBufferPtr = std::unique_ptr<hb_buffer_t, THbBufferDeleter>;

// Glyph bitmaps grow with the square of the size: far beyond any caption size.
constexpr int MaxEmPixels = 4096;
// Glyphs are drawn two-coloured; hinting for that target also gives whole-pixel advances.
constexpr FT_Int32 GlyphLoadFlags = FT_LOAD_TARGET_MONO;

std::string PatternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return std::string();
  return reinterpret_cast<const char*>(value);
}

int PatternInteger(FcPattern* pattern, const char* object, int fallback) {
  int value = 0;
  return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

bool PatternBool(FcPattern* pattern, const char* object, bool fallback) {
  FcBool value = FcFalse;
  return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch ? value != FcFalse : fallback;
}

// What the system asks for a regular face of family, with its substitution rules applied.
TFcPatternPtr RegularPattern(FcConfig* config, const std::string& family) {
  TFcPatternPtr wanted(FcPatternCreate());
  if (!wanted) return nullptr;
  FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
  if (!FcConfigSubstitute(config, wanted.get(), FcMatchPattern)) return nullptr;
  FcDefaultSubstitute(wanted.get());
  return wanted;
}

// The installed face of family name in regular style; exact: only a face carrying that
// family name counts.
bool MatchFace(FcConfig* config, const std::string& family, bool exact, TFaceLocation& location) {
  const TFcPatternPtr wanted = RegularPattern(config, family);
  if (!wanted) return false;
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

// The faces that draw what the caption face lacks, in the system's order of preference.
// Colour faces (emoji) are left out: their glyphs are pictures at fixed sizes, not
// shapes to draw in one colour; so are faces with bitmaps only, which have no glyphs at
// an arbitrary height.
struct TFallbackChain {
  struct TEntry {
    TFaceLocation Location;
    const FcCharSet* Characters = nullptr;  // owned by Sorted
  };
  TFcFontSetPtr Sorted;
  std::vector<TEntry> Entries;
};

TFallbackChain SortFallbacks(FcConfig* config, const TFaceLocation& caption) {
  TFallbackChain chain;
  const TFcPatternPtr wanted = RegularPattern(config, caption.Family);
  if (!wanted) return chain;
  FcResult result = FcResultNoMatch;
  chain.Sorted.reset(FcFontSort(config, wanted.get(), FcTrue, nullptr, &result));
  if (!chain.Sorted) return chain;
  for (int i = 0; i < chain.Sorted->nfont; ++i) {
    FcPattern* font = chain.Sorted->fonts[i];
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch || !characters) continue;
    if (PatternBool(font, FC_COLOR, false) || !PatternBool(font, FC_SCALABLE, true)) continue;
    TFallbackChain::TEntry entry;
    entry.Location.File = PatternString(font, FC_FILE);
    entry.Location.Index = PatternInteger(font, FC_INDEX, 0);
    entry.Location.Family = PatternString(font, FC_FAMILY);
    entry.Characters = characters;
    if (!entry.Location.File.empty()) chain.Entries.push_back(std::move(entry));
  }
  return chain;
}

// Font look-ups are slow and the installed faces do not change while the program runs:
// each name is resolved once, each caption face's fallbacks are sorted once (and only
// for a text that needs them). Entries are never removed, so references stay valid.
// The configuration is loaded only when an answer is not in the memo of earlier
// processes (FaceMemo.h), or for fallback faces.
class TFontCatalogue {
public:
  static TFontCatalogue& Instance() {
    // Released when the program ends (after its threads are done), so that a leak
    // checker sees nothing left behind.
    static TFontCatalogue catalogue;
    return catalogue;
  }

  TFaceLocation Find(const std::string& faceName) {
    std::lock_guard<std::mutex> lock(FGuard);
    const auto known = FResolved.find(faceName);
    if (known != FResolved.end()) return known->second;
    if (!FMemoRead) {
      FMemoRead = true;
      FResolved = ReadFaceMemo(FaceMemoPath());
      const auto remembered = FResolved.find(faceName);
      if (remembered != FResolved.end()) return remembered->second;
    }
    FcConfig* config = Config();
    TFaceLocation location;
    const bool found = MatchFace(config, faceName, true, location) ||
                       MatchFace(config, "Terminus (TTF)", true, location) ||
                       MatchFace(config, "Terminus", true, location) ||
                       MatchFace(config, "monospace", false, location);
    if (!found) throw EInvalidGraphic(Format(_("No font found for \"%s\""), faceName.c_str()));
    FResolved.emplace(faceName, location);
    Remember(config);
    return location;
  }

  const TFallbackChain& Fallbacks(const TFaceLocation& caption) {
    std::lock_guard<std::mutex> lock(FGuard);
    const std::string key = caption.File + '\n' + std::to_string(caption.Index);
    auto known = FFallbacks.find(key);
    if (known == FFallbacks.end()) known = FFallbacks.emplace(key, SortFallbacks(Config(), caption)).first;
    return known->second;
  }

private:
  // Writes the names resolved so far to the memo, watching what the configuration
  // drew them from.
  void Remember(FcConfig* config) {
    TFaceMemo memo;
    memo.Faces = FResolved;
    memo.DrawnAt = FLoadedAt;
    for (FcStrList* list : {FcConfigGetConfigFiles(config), FcConfigGetConfigDirs(config), FcConfigGetFontDirs(config)}) {
      if (!list) continue;
      while (const FcChar8* path = FcStrListNext(list)) memo.Watched.push_back(reinterpret_cast<const char*>(path));
      FcStrListDone(list);
    }
    for (const auto& [name, location] : FResolved) memo.Watched.push_back(location.File);
    // Where a user's own configuration and fonts go, watched while they are absent too.
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home ? home : "";
    auto xdg = [&](const char* variable, const char* fallback) {
      const char* value = std::getenv(variable);
      return value && *value == '/' ? std::string(value) : homeFolder + fallback;
    };
    for (const std::string& path : {xdg("XDG_CONFIG_HOME", "/.config") + "/fontconfig",
                                    xdg("XDG_CONFIG_HOME", "/.config") + "/fontconfig/fonts.conf",
                                    xdg("XDG_CONFIG_HOME", "/.config") + "/fontconfig/conf.d",
                                    xdg("XDG_DATA_HOME", "/.local/share") + "/fonts", homeFolder + "/.fonts",
                                    homeFolder + "/.fonts.conf", homeFolder + "/.fonts.conf.d"}) {
      memo.Watched.push_back(path);
    }
    WriteFaceMemo(FaceMemoPath(), memo);
  }

  FcConfig* Config() {
    if (!FConfig) {
      clock_gettime(CLOCK_REALTIME, &FLoadedAt);
      FConfig.reset(FcInitLoadConfigAndFonts());
    }
    if (!FConfig) throw EInvalidGraphic(_("Cannot load the font configuration"));
    return FConfig.get();
  }

  std::mutex FGuard;
  timespec FLoadedAt{};  // when the configuration began to load
  TFcConfigPtr FConfig;  // declared first: the font sets below go before it
  std::map<std::string, TFaceLocation> FResolved;
  bool FMemoRead = false;
  std::map<std::string, TFallbackChain> FFallbacks;
};

// The text as code points, each with the byte offset where it starts.
struct TCharacters {
  std::vector<uint32_t> Codes;
  std::vector<size_t> Offsets;
};

// One code point per character; a byte that does not start a well-formed sequence
// stands for U+FFFD, which shows the missing-glyph shape where no face has it.
TCharacters DecodeUtf8(const std::string& text) {
  TCharacters out;
  out.Codes.reserve(text.size());
  out.Offsets.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char lead = p[i];
    out.Offsets.push_back(i);
    int length = 0;
    uint32_t code = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
      out.Codes.push_back(lead);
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
      out.Codes.push_back(code);
      i += static_cast<size_t>(length);
    } else {
      out.Codes.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

// A face opened at the caption's em height. Its shaper (HarfBuzz reading the face
// through FreeType, with the same hinting as the glyphs drawn) is made on first use.
class TSizedFace {
public:
  // False when the face cannot be opened or sized.
  bool Open(FT_Library library, const TFaceLocation& location, int em);

  FT_Face Face() const { return FFace.get(); }
  bool Has(uint32_t code) const { return FT_Get_Char_Index(FFace.get(), code) != 0; }
  // Loads (and with render, draws into the face's glyph slot) glyph index, or the
  // missing glyph where that fails, setting index to 0.
  FT_GlyphSlot Load(FT_UInt& index, bool render);
  hb_font_t* Shaper();

private:
  TFtFacePtr FFace;
  THbFontPtr FShaper;
};

bool TSizedFace::Open(FT_Library library, const TFaceLocation& location, int em) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, location.File.c_str(), location.Index, &face) != 0) return false;
  FFace.reset(face);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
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
  return sized == 0;
}

FT_GlyphSlot TSizedFace::Load(FT_UInt& index, bool render) {
  FT_Int32 flags = GlyphLoadFlags;
  if (render) flags |= FT_LOAD_RENDER;
  if (FT_Load_Glyph(FFace.get(), index, flags) == 0) return FFace->glyph;
  index = 0;
  return FT_Load_Glyph(FFace.get(), 0, flags) == 0 ? FFace->glyph : nullptr;
}

hb_font_t* TSizedFace::Shaper() {
  if (!FShaper) {
    FShaper.reset(hb_ft_font_create_referenced(FFace.get()));
    hb_ft_font_set_load_flags(FShaper.get(), GlyphLoadFlags);
  }
  return FShaper.get();
}

// The faces one layout draws from, in the order it first reached them: its own face
// numbers (TLaidGlyph::Face), whatever other layouts opened before it on the same font.
class TFaceUse {
public:
  // This layout's number for the font's slot.
  int Local(int slot) {
    const auto known = std::find(FSlots.begin(), FSlots.end(), slot);
    if (known != FSlots.end()) return static_cast<int>(known - FSlots.begin());
    FSlots.push_back(slot);
    return static_cast<int>(FSlots.size() - 1);
  }
  const std::vector<int>& Slots() const { return FSlots; }

private:
  std::vector<int> FSlots = {0};  // the caption face first
};

// The caption face opened at the caption's em height, with the cell metrics in whole
// pixels, and the fallback faces opened as characters ask for them. Not thread-safe:
// its user holds Guard (FreeType's faces and HarfBuzz's fonts are not either).
class TCaptionFont {
public:
  TCaptionFont(const std::string& faceName, int em);

  std::mutex& Guard() { return FGuard; }
  int Ascent() const { return FAscent; }
  int Descent() const { return FDescent; }
  int CellHeight() const { return FAscent + FDescent; }
  TSizedFace& Face(int slot) { return *FFaces[static_cast<size_t>(slot)]; }
  const std::string& Family(int slot) const { return FFamilies[static_cast<size_t>(slot)]; }
  // The slot of the face that draws code: the caption face where it has code or no
  // installed face does, else the first fallback face that has it. Every fallback face
  // it reaches is noted in use, in the order a font opened afresh would open them.
  int FaceFor(uint32_t code, TFaceUse& use);

private:
  void FitCellToGlyphs();

  std::mutex FGuard;
  TFaceLocation FCaption;
  int FEm = 0;
  TFtLibraryPtr FLibrary;  // declared before the faces: they must go first
  std::vector<std::unique_ptr<TSizedFace>> FFaces;
  std::vector<std::string> FFamilies;
  const TFallbackChain* FFallbacks = nullptr;
  std::map<size_t, int> FSlotOfEntry;  // fallback entry -> slot, -1 where it did not open
  int FAscent = 0;
  int FDescent = 0;
};

TCaptionFont::TCaptionFont(const std::string& faceName, int em)
    : FCaption(TFontCatalogue::Instance().Find(faceName)), FEm(em) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw EInvalidGraphic(_("Cannot start the font renderer"));
  FLibrary.reset(library);
  auto caption = std::make_unique<TSizedFace>();
  if (!caption->Open(library, FCaption, FEm)) {
    if (!caption->Face()) throw EInvalidGraphic(Format(_("Cannot open font file \"%s\""), FCaption.File.c_str()));
    throw EInvalidGraphic(Format(_("Cannot size font \"%s\""), FCaption.Family.c_str()));
  }
  const FT_Face face = caption->Face();
  FFaces.push_back(std::move(caption));
  FFamilies.push_back(FCaption.Family);
  // 26.6 fixed point; arithmetic shifts round towards the outside of the cell.
  FAscent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  FDescent = static_cast<int>(-(face->size->metrics.descender >> 6));
  FitCellToGlyphs();
  if (FAscent + FDescent <= 0) {
    FAscent = FEm;
    FDescent = 0;
  }
}

// Whole pixels a glyph reaches above and below the baseline, from its hinted metrics.
struct TInk {
  int Above = 0;
  int Below = 0;
};

TInk GlyphInk(FT_GlyphSlot glyph) {
  return TInk{static_cast<int>((glyph->metrics.horiBearingY + 63) >> 6),
              static_cast<int>((glyph->metrics.height - glyph->metrics.horiBearingY + 63) >> 6)};
}

// A scalable face reports its outline metrics even where a bitmap strike draws the
// glyphs, and a strike's cell can reach lower than those (Terminus at 16 pixels: 12 up,
// 4 down, against 14 and 3). The cell is therefore taken from the glyphs of printable
// ASCII: a strike's own extent replaces the metrics, an outline's extends them, so
// that no ordinary glyph is cut by its own box.
void TCaptionFont::FitCellToGlyphs() {
  int ascent = 0, descent = 0;
  bool strike = false;
  TSizedFace& face = Face(0);
  for (uint32_t code = 0x20; code < 0x7F; ++code) {
    FT_UInt index = FT_Get_Char_Index(face.Face(), code);
    const FT_GlyphSlot glyph = face.Load(index, false);
    if (!glyph) continue;
    strike = strike || glyph->format == FT_GLYPH_FORMAT_BITMAP;
    const TInk ink = GlyphInk(glyph);
    ascent = std::max(ascent, ink.Above);
    descent = std::max(descent, ink.Below);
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

int TCaptionFont::FaceFor(uint32_t code, TFaceUse& use) {
  if (Face(0).Has(code)) return 0;
  if (!FFallbacks) FFallbacks = &TFontCatalogue::Instance().Fallbacks(FCaption);
  for (size_t i = 0; i < FFallbacks->Entries.size(); ++i) {
    const TFallbackChain::TEntry& entry = FFallbacks->Entries[i];
    if (!FcCharSetHasChar(entry.Characters, code)) continue;
    auto known = FSlotOfEntry.find(i);
    if (known == FSlotOfEntry.end()) {
      auto face = std::make_unique<TSizedFace>();
      int slot = -1;
      if (face->Open(FLibrary.get(), entry.Location, FEm)) {
        slot = static_cast<int>(FFaces.size());
        FFaces.push_back(std::move(face));
        FFamilies.push_back(entry.Location.Family);
      }
      known = FSlotOfEntry.emplace(i, slot).first;
    }
    if (known->second < 0) continue;
    use.Local(known->second);
    if (Face(known->second).Has(code)) return known->second;
  }
  return 0;
}

int Advance(FT_GlyphSlot glyph) { return glyph ? static_cast<int>((glyph->advance.x + 32) >> 6) : 0; }

// Scripts that are written left to right with one glyph per character and no shaping.
bool PlainScript(hb_script_t script) {
  switch (script) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
      return true;
    default:
      return false;
  }
}

// Marks, joiners and other format characters: they change the glyphs around them.
bool Attaches(hb_unicode_funcs_t* unicode, uint32_t code) {
  switch (hb_unicode_general_category(unicode, code)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
      return true;
    default:
      return false;
  }
}

// Right-to-left letters, Arabic digits and the explicit direction controls.
bool NeedsReordering(FriBidiCharType type) {
  return type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL || type == FRIBIDI_TYPE_AN ||
         FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type);
}

// Whether text is drawn as before fallback and shaping existed: the caption face has
// every character and none needs shaping or reordering. Such captions keep their pixels.
bool DrawnCharacterByCharacter(TSizedFace& caption, const std::vector<uint32_t>& codes) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  return std::all_of(codes.begin(), codes.end(), [&](uint32_t code) {
    return caption.Has(code) && PlainScript(hb_unicode_script(unicode, code)) && !Attaches(unicode, code) &&
           !NeedsReordering(fribidi_get_bidi_type(code));
  });
}

TTextLayout PlainLayout(TCaptionFont& font, const TCharacters& text) {
  TTextLayout layout;
  layout.Families = {font.Family(0)};
  TSizedFace& face = font.Face(0);
  int64_t pen = 0;
  for (size_t i = 0; i < text.Codes.size(); ++i) {
    FT_UInt index = FT_Get_Char_Index(face.Face(), text.Codes[i]);  // 0: the missing glyph
    const FT_GlyphSlot glyph = face.Load(index, false);
    if (!glyph) continue;
    const int advance = Advance(glyph);
    layout.Glyphs.push_back(TLaidGlyph{0, index, pen, 0, advance, text.Offsets[i]});
    pen += advance;
  }
  layout.Extent = TTextExtent{static_cast<int>(std::min<int64_t>(pen, INT32_MAX)), font.CellHeight()};
  layout.Baseline = font.Ascent();
  return layout;
}

// Each character's script, with common and inherited characters (spaces, digits,
// punctuation, marks) taking the script of the run they stand in.
std::vector<hb_script_t> ResolveScripts(const std::vector<uint32_t>& codes) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(codes.size(), HB_SCRIPT_INVALID);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (size_t i = 0; i < codes.size(); ++i) {
    const hb_script_t script = hb_unicode_script(unicode, codes[i]);
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN) last = script;
    scripts[i] = last;
  }
  // What precedes the first real script takes it; a text with none stays common.
  const auto first = std::find_if(scripts.begin(), scripts.end(), [](hb_script_t s) { return s != HB_SCRIPT_INVALID; });
  const hb_script_t lead = first == scripts.end() ? HB_SCRIPT_COMMON : *first;
  std::replace(scripts.begin(), first, HB_SCRIPT_INVALID, lead);
  return scripts;
}

// The embedding level of each character, and the characters in visual order (left to
// right), for a line whose direction is that of its first strong character.
struct TBidiOrder {
  std::vector<FriBidiLevel> Levels;
  std::vector<FriBidiStrIndex> Visual;  // visual position -> logical index
};

TBidiOrder OrderForDisplay(const std::vector<uint32_t>& codes) {
  const auto n = static_cast<FriBidiStrIndex>(codes.size());
  std::vector<FriBidiCharType> types(codes.size());
  std::vector<FriBidiBracketType> brackets(codes.size());
  fribidi_get_bidi_types(codes.data(), n, types.data());
  fribidi_get_bracket_types(codes.data(), n, types.data(), brackets.data());
  TBidiOrder order;
  order.Levels.assign(codes.size(), 0);
  order.Visual.resize(codes.size());
  std::iota(order.Visual.begin(), order.Visual.end(), 0);
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, order.Levels.data()) == 0) {
    order.Levels.assign(codes.size(), 0);  // out of memory: logical order, left to right
    return order;
  }
  if (fribidi_reorder_line(0, types.data(), n, 0, direction, order.Levels.data(), nullptr, order.Visual.data()) == 0) {
    order.Levels.assign(codes.size(), 0);
    std::iota(order.Visual.begin(), order.Visual.end(), 0);
  }
  return order;
}

hb_language_t TextLanguage() {
  // Read once: the first call consults the locale, which is not safe on several threads.
  static const hb_language_t language = hb_language_get_default();
  return language;
}

// Logical runs of one face, script and level, taken in visual order and each shaped in
// its direction with the whole text as context, so that letters join across a run's
// edge. Pen positions add up in 26.6 fixed point and are rounded per glyph.
TTextLayout ShapedLayout(TCaptionFont& font, const TCharacters& text, TFaceUse& use) {
  const std::vector<uint32_t>& codes = text.Codes;
  const size_t n = codes.size();
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<int> faces(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // A mark stays with the face of its base, where that face has it.
    if (i > 0 && Attaches(unicode, codes[i]) && font.Face(faces[i - 1]).Has(codes[i])) {
      faces[i] = faces[i - 1];
    } else {
      faces[i] = font.FaceFor(codes[i], use);
    }
  }
  const std::vector<hb_script_t> scripts = ResolveScripts(codes);
  const TBidiOrder order = OrderForDisplay(codes);

  TTextLayout layout;
  int64_t pen = 0;  // 26.6
  int above = font.Ascent(), below = font.Descent();
  const THbBufferPtr buffer(hb_buffer_create());
  for (size_t v = 0; v < n;) {
    const auto first = static_cast<size_t>(order.Visual[v]);
    const FriBidiLevel level = order.Levels[first];
    const bool rightToLeft = FRIBIDI_LEVEL_IS_RTL(level);
    size_t end = v + 1;
    for (size_t last = first; end < n; ++end) {
      const auto next = static_cast<size_t>(order.Visual[end]);
      if (next != (rightToLeft ? last - 1 : last + 1) || order.Levels[next] != level || faces[next] != faces[first] ||
          scripts[next] != scripts[first]) {
        break;
      }
      last = next;
    }
    const size_t start = rightToLeft ? static_cast<size_t>(order.Visual[end - 1]) : first;
    const size_t length = end - v;
    v = end;

    TSizedFace& face = font.Face(faces[first]);
    hb_buffer_clear_contents(buffer.get());
    hb_buffer_add_codepoints(buffer.get(), codes.data(), static_cast<int>(n), static_cast<unsigned>(start),
                             static_cast<int>(length));
    hb_buffer_set_direction(buffer.get(), rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), scripts[first]);
    hb_buffer_set_language(buffer.get(), TextLanguage());
    hb_shape(face.Shaper(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    for (unsigned g = 0; g < count; ++g) {
      TLaidGlyph glyph;
      glyph.Face = use.Local(faces[first]);
      glyph.Glyph = infos[g].codepoint;
      glyph.X = (pen + positions[g].x_offset + 32) >> 6;
      glyph.Y = static_cast<int>((positions[g].y_offset + 32) >> 6);
      glyph.Advance = static_cast<int>((positions[g].x_advance + 32) >> 6);
      glyph.Cluster = text.Offsets[std::min<size_t>(infos[g].cluster, n - 1)];
      pen += positions[g].x_advance;
      FT_UInt index = glyph.Glyph;
      if (const FT_GlyphSlot loaded = face.Load(index, false)) {
        const TInk ink = GlyphInk(loaded);
        above = std::max(above, ink.Above + glyph.Y);
        below = std::max(below, ink.Below - glyph.Y);
      }
      layout.Glyphs.push_back(glyph);
    }
  }
  for (int slot : use.Slots()) layout.Families.push_back(font.Family(slot));
  layout.Shaped = true;
  const int64_t width = std::max<int64_t>(0, (pen + 32) >> 6);
  layout.Extent = TTextExtent{static_cast<int>(std::min<int64_t>(width, INT32_MAX)), above + below};
  layout.Baseline = above;
  return layout;
}

bool GlyphPixelSet(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
  const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[column >> 3] >> (7 - (column & 7))) & 1;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return line[column] >= 128;
  return false;
}

TBitMask MaskOf(const FT_Bitmap& bitmap) {
  TBitMask mask;
  mask.Width = static_cast<int>(bitmap.width);
  mask.Height = static_cast<int>(bitmap.rows);
  mask.Pitch = (bitmap.width + 7) / 8;
  mask.Bits.assign(mask.Pitch * bitmap.rows, 0);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    for (unsigned column = 0; column < bitmap.width; ++column) {
      if (GlyphPixelSet(bitmap, row, column)) mask.Bits[row * mask.Pitch + column / 8] |= 0x80 >> (column & 7);
    }
  }
  return mask;
}

// A text laid out and its glyphs drawn, once for every measure and stamp of it: never
// changed once made, so any thread reads it.
struct TLaidCaption {
  // Where a glyph's pixels go: Mask (-1: it draws nothing) with its top-left pixel
  // Left pixels right of the glyph's origin and Top pixels above it.
  struct TGlyphImage {
    int Mask = -1;
    int Left = 0, Top = 0;
  };
  TTextLayout Layout;
  std::vector<TGlyphImage> Images;  // one per glyph of Layout
  std::vector<TBitMask> Masks;      // one per distinct glyph
};

std::shared_ptr<const TLaidCaption> LayOut(TCaptionFont& font, const std::string& text) {
  const std::lock_guard lock(font.Guard());
  auto caption = std::make_shared<TLaidCaption>();
  const TCharacters characters = DecodeUtf8(text);
  TFaceUse use;
  caption->Layout = DrawnCharacterByCharacter(font.Face(0), characters.Codes) ? PlainLayout(font, characters)
                                                                            : ShapedLayout(font, characters, use);
  std::map<std::pair<int, FT_UInt>, int> drawn;  // (slot, glyph) -> mask
  for (const TLaidGlyph& laid : caption->Layout.Glyphs) {
    const int slot = use.Slots()[static_cast<size_t>(laid.Face)];
    FT_UInt index = laid.Glyph;
    TLaidCaption::TGlyphImage image;
    if (const FT_GlyphSlot glyph = font.Face(slot).Load(index, true)) {
      const auto [known, added] = drawn.try_emplace({slot, index}, static_cast<int>(caption->Masks.size()));
      if (added) caption->Masks.push_back(MaskOf(glyph->bitmap));
      image = {known->second, glyph->bitmap_left, glyph->bitmap_top};
    }
    caption->Images.push_back(image);
  }
  return caption;
}

// Fonts and laid-out captions, each made once and shared by every thread. A font is
// made once per face and size (FreeType started, the face opened, its cell measured),
// a caption once per text, face and size; while one is made, callers that want the
// same one wait for it, and others go on. Few are ever wanted at once (a run has one
// caption, or one per day taken): past a bound the oldest are let go, and those in use
// stay alive with their users.
class TCaptionCache {
public:
  static TCaptionCache& Instance() {
    TFontCatalogue::Instance();  // made first, so that it outlives the fonts
    static TCaptionCache cache;
    return cache;
  }

  std::shared_ptr<const TLaidCaption> Caption(const std::string& text, const std::string& faceName, int em) {
    return Memo(FCaptions, MaxCaptions, {text, faceName, em}, [&] { return LayOut(*Font(faceName, em), text); });
  }

private:
  template <class T>
  struct TSlot {
    std::mutex Making;
    std::shared_ptr<T> Made;  // null until made (or when making it failed)
    uint64_t LastWanted = 0;  // under FGuard
  };
  template <class T, class Key>
  using TMemoMap = std::map<Key, std::shared_ptr<TSlot<T>>>;

  template <class T, class Key, class Make>
  std::shared_ptr<T> Memo(TMemoMap<T, Key>& map, size_t bound, const Key& key, const Make& make) {
    std::shared_ptr<TSlot<T>> slot;
    {
      const std::lock_guard lock(FGuard);
      auto known = map.find(key);
      if (known == map.end()) {
        // The one wanted longest ago goes: a run under --date-from taken wants one
        // caption per day, and the days of a folder of photos come back often.
        if (map.size() >= bound) {
          map.erase(std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
            return a.second->LastWanted < b.second->LastWanted;
          }));
        }
        known = map.emplace(key, std::make_shared<TSlot<T>>()).first;
      }
      slot = known->second;
      slot->LastWanted = ++FWanted;
    }
    const std::lock_guard making(slot->Making);
    if (!slot->Made) slot->Made = make();
    return slot->Made;
  }

  std::shared_ptr<TCaptionFont> Font(const std::string& faceName, int em) {
    return Memo(FFonts, MaxFonts, std::pair{faceName, em}, [&] { return std::make_shared<TCaptionFont>(faceName, em); });
  }

  static constexpr size_t MaxFonts = 8;
  static constexpr size_t MaxCaptions = 64;
  std::mutex FGuard;  // over the maps only, never while a font or caption is made
  uint64_t FWanted = 0;
  TMemoMap<TCaptionFont, std::pair<std::string, int>> FFonts;
  TMemoMap<const TLaidCaption, std::tuple<std::string, std::string, int>> FCaptions;
};

std::shared_ptr<const TLaidCaption> CaptionOf(const std::string& text, const std::string& faceName, int pointSize,
                                              int pixelsPerInch) {
  const int em = std::min(FontPixelHeight(pointSize, pixelsPerInch), MaxEmPixels);
  return TCaptionCache::Instance().Caption(text, faceName, em);
}

}  // namespace

int FontPixelHeight(int pointSize, int pixelsPerInch) {
  if (pointSize == 0) return 16;
  const int dpi = pixelsPerInch > 0 ? pixelsPerInch : 96;
  const double pixels = std::fabs(static_cast<double>(pointSize)) * dpi / 72.0;
  return static_cast<int>(std::min(std::round(pixels), 1e9));
}

std::string ResolveFontFamily(const std::string& faceName) { return TFontCatalogue::Instance().Find(faceName).Family; }

TTextLayout LayoutText(const std::string& text, const std::string& faceName, int pointSize, int pixelsPerInch) {
  if (text.empty()) return {};
  return CaptionOf(text, faceName, pointSize, pixelsPerInch)->Layout;
}

TTextExtent MeasureText(const std::string& text, const std::string& faceName, int pointSize, int pixelsPerInch) {
  if (text.empty()) return {};
  return CaptionOf(text, faceName, pointSize, pixelsPerInch)->Layout.Extent;
}

void StampText(TBitmap& raster, int x, int y, const std::string& text, const std::string& faceName,
               int pointSize, int pixelsPerInch, TRGB textColour, TRGB backgroundColour, bool fillBox) {
  if (text.empty()) return;
  const std::shared_ptr<const TLaidCaption> caption = CaptionOf(text, faceName, pointSize, pixelsPerInch);
  const TTextLayout& layout = caption->Layout;

  // The box, clipped to the raster; glyph pixels are clipped to the same rectangle.
  const int64_t boxRight = static_cast<int64_t>(x) + layout.Extent.Width;
  const int64_t boxBottom = static_cast<int64_t>(y) + layout.Extent.Height;
  const TPixelRect box{std::max(x, 0), std::max(y, 0), static_cast<int>(std::min<int64_t>(boxRight, raster.Width())),
                       static_cast<int>(std::min<int64_t>(boxBottom, raster.Height()))};
  if (box.Left >= box.Right || box.Top >= box.Bottom) return;
  if (fillBox) raster.FillRect(box, backgroundColour);

  const int64_t baseline = static_cast<int64_t>(y) + layout.Baseline;
  for (size_t i = 0; i < layout.Glyphs.size(); ++i) {
    const TLaidGlyph& laid = layout.Glyphs[i];
    const int64_t pen = x + laid.X;
    // Text drawn character by character stops at the right edge as it always did; a
    // shaped glyph there may still reach back into the box (a mark on the last letter).
    if (pen >= box.Right && !layout.Shaped) continue;
    const TLaidCaption::TGlyphImage& image = caption->Images[i];
    if (image.Mask < 0) continue;
    raster.PaintMask(pen + image.Left, baseline - laid.Y - image.Top,
                     caption->Masks[static_cast<size_t>(image.Mask)], textColour, box);
  }
}
