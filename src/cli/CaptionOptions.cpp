// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptionOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>

#include "CommandLine.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

// Defines the command line's caption options and turns their text into the values of
// TCaptionStyle. AddCaptionOptions registers them with the CLI11 parser; during parsing the
// callbacks hand the text to the Parse functions, which write into the command line's batch
// choices or return false, and a false becomes a CLI::ValidationError naming the option.
// CheckCaptionOptions comes after parsing, for a conflict that depends on an option's value. The
// colour names are kept in lower case, because ParseColour lowers the user's text before
// comparing.
struct TNamedColour {
  const char* Name;
  TRGB Colour;
};

// The colour names of CSS, in alphabetical order.
const TNamedColour NamedColours[] = {
    {"aliceblue", {240, 248, 255}},
    {"antiquewhite", {250, 235, 215}},
    {"aqua", {0, 255, 255}},
    {"aquamarine", {127, 255, 212}},
    {"azure", {240, 255, 255}},
    {"beige", {245, 245, 220}},
    {"bisque", {255, 228, 196}},
    {"black", {0, 0, 0}},
    {"blanchedalmond", {255, 235, 205}},
    {"blue", {0, 0, 255}},
    {"blueviolet", {138, 43, 226}},
    {"brown", {165, 42, 42}},
    {"burlywood", {222, 184, 135}},
    {"cadetblue", {95, 158, 160}},
    {"chartreuse", {127, 255, 0}},
    {"chocolate", {210, 105, 30}},
    {"coral", {255, 127, 80}},
    {"cornflowerblue", {100, 149, 237}},
    {"cornsilk", {255, 248, 220}},
    {"crimson", {220, 20, 60}},
    {"cyan", {0, 255, 255}},
    {"darkblue", {0, 0, 139}},
    {"darkcyan", {0, 139, 139}},
    {"darkgoldenrod", {184, 134, 11}},
    {"darkgray", {169, 169, 169}},
    {"darkgreen", {0, 100, 0}},
    {"darkgrey", {169, 169, 169}},
    {"darkkhaki", {189, 183, 107}},
    {"darkmagenta", {139, 0, 139}},
    {"darkolivegreen", {85, 107, 47}},
    {"darkorange", {255, 140, 0}},
    {"darkorchid", {153, 50, 204}},
    {"darkred", {139, 0, 0}},
    {"darksalmon", {233, 150, 122}},
    {"darkseagreen", {143, 188, 143}},
    {"darkslateblue", {72, 61, 139}},
    {"darkslategray", {47, 79, 79}},
    {"darkslategrey", {47, 79, 79}},
    {"darkturquoise", {0, 206, 209}},
    {"darkviolet", {148, 0, 211}},
    {"deeppink", {255, 20, 147}},
    {"deepskyblue", {0, 191, 255}},
    {"dimgray", {105, 105, 105}},
    {"dimgrey", {105, 105, 105}},
    {"dodgerblue", {30, 144, 255}},
    {"firebrick", {178, 34, 34}},
    {"floralwhite", {255, 250, 240}},
    {"forestgreen", {34, 139, 34}},
    {"fuchsia", {255, 0, 255}},
    {"gainsboro", {220, 220, 220}},
    {"ghostwhite", {248, 248, 255}},
    {"gold", {255, 215, 0}},
    {"goldenrod", {218, 165, 32}},
    {"gray", {128, 128, 128}},
    {"green", {0, 128, 0}},
    {"greenyellow", {173, 255, 47}},
    {"grey", {128, 128, 128}},
    {"honeydew", {240, 255, 240}},
    {"hotpink", {255, 105, 180}},
    {"indianred", {205, 92, 92}},
    {"indigo", {75, 0, 130}},
    {"ivory", {255, 255, 240}},
    {"khaki", {240, 230, 140}},
    {"lavender", {230, 230, 250}},
    {"lavenderblush", {255, 240, 245}},
    {"lawngreen", {124, 252, 0}},
    {"lemonchiffon", {255, 250, 205}},
    {"lightblue", {173, 216, 230}},
    {"lightcoral", {240, 128, 128}},
    {"lightcyan", {224, 255, 255}},
    {"lightgoldenrodyellow", {250, 250, 210}},
    {"lightgray", {211, 211, 211}},
    {"lightgreen", {144, 238, 144}},
    {"lightgrey", {211, 211, 211}},
    {"lightpink", {255, 182, 193}},
    {"lightsalmon", {255, 160, 122}},
    {"lightseagreen", {32, 178, 170}},
    {"lightskyblue", {135, 206, 250}},
    {"lightslategray", {119, 136, 153}},
    {"lightslategrey", {119, 136, 153}},
    {"lightsteelblue", {176, 196, 222}},
    {"lightyellow", {255, 255, 224}},
    {"lime", {0, 255, 0}},
    {"limegreen", {50, 205, 50}},
    {"linen", {250, 240, 230}},
    {"magenta", {255, 0, 255}},
    {"maroon", {128, 0, 0}},
    {"mediumaquamarine", {102, 205, 170}},
    {"mediumblue", {0, 0, 205}},
    {"mediumorchid", {186, 85, 211}},
    {"mediumpurple", {147, 112, 219}},
    {"mediumseagreen", {60, 179, 113}},
    {"mediumslateblue", {123, 104, 238}},
    {"mediumspringgreen", {0, 250, 154}},
    {"mediumturquoise", {72, 209, 204}},
    {"mediumvioletred", {199, 21, 133}},
    {"midnightblue", {25, 25, 112}},
    {"mintcream", {245, 255, 250}},
    {"mistyrose", {255, 228, 225}},
    {"moccasin", {255, 228, 181}},
    {"navajowhite", {255, 222, 173}},
    {"navy", {0, 0, 128}},
    {"oldlace", {253, 245, 230}},
    {"olive", {128, 128, 0}},
    {"olivedrab", {107, 142, 35}},
    {"orange", {255, 165, 0}},
    {"orangered", {255, 69, 0}},
    {"orchid", {218, 112, 214}},
    {"palegoldenrod", {238, 232, 170}},
    {"palegreen", {152, 251, 152}},
    {"paleturquoise", {175, 238, 238}},
    {"palevioletred", {219, 112, 147}},
    {"papayawhip", {255, 239, 213}},
    {"peachpuff", {255, 218, 185}},
    {"peru", {205, 133, 63}},
    {"pink", {255, 192, 203}},
    {"plum", {221, 160, 221}},
    {"powderblue", {176, 224, 230}},
    {"purple", {128, 0, 128}},
    {"rebeccapurple", {102, 51, 153}},
    {"red", {255, 0, 0}},
    {"rosybrown", {188, 143, 143}},
    {"royalblue", {65, 105, 225}},
    {"saddlebrown", {139, 69, 19}},
    {"salmon", {250, 128, 114}},
    {"sandybrown", {244, 164, 96}},
    {"seagreen", {46, 139, 87}},
    {"seashell", {255, 245, 238}},
    {"sienna", {160, 82, 45}},
    {"silver", {192, 192, 192}},
    {"skyblue", {135, 206, 235}},
    {"slateblue", {106, 90, 205}},
    {"slategray", {112, 128, 144}},
    {"slategrey", {112, 128, 144}},
    {"snow", {255, 250, 250}},
    {"springgreen", {0, 255, 127}},
    {"steelblue", {70, 130, 180}},
    {"tan", {210, 180, 140}},
    {"teal", {0, 128, 128}},
    {"thistle", {216, 191, 216}},
    {"tomato", {255, 99, 71}},
    {"turquoise", {64, 224, 208}},
    {"violet", {238, 130, 238}},
    {"wheat", {245, 222, 179}},
    {"white", {255, 255, 255}},
    {"whitesmoke", {245, 245, 245}},
    {"yellow", {255, 255, 0}},
    {"yellowgreen", {154, 205, 50}},
};

}  // namespace

// Matches the whole name in any letter case, so "Top-Left" is taken but "top" is not. corner is
// written on a match only; a refused text leaves the earlier choice in place.
bool ParseCaptionCorner(const std::string& text, TCaptionCorner& corner) {
  const std::pair<const char*, TCaptionCorner> corners[] = {{"top-left", TCaptionCorner::TopLeft},
                                                            {"top-right", TCaptionCorner::TopRight},
                                                            {"bottom-left", TCaptionCorner::BottomLeft},
                                                            {"bottom-right", TCaptionCorner::BottomRight}};
  const std::string lower = LowerCaseAscii(text);
  for (const auto& [name, value] : corners) {
    if (lower == name) {
      corner = value;
      return true;
    }
  }
  return false;
}

// Takes "#rrggbb" or a name from the table, both in any letter case. On false, colour is
// untouched.
bool ParseColour(const std::string& text, TRGB& colour) {
  // The length and the digits are checked first because strtoul by itself would accept a sign,
  // leading blanks or trailing rubbish. A short form such as "#fff" fails here, goes on to the
  // names and is refused there.
  if (text.size() == 7 && text[0] == '#' &&
      text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
    const unsigned long value = std::strtoul(text.c_str() + 1, nullptr, 16);
    // Each cast keeps the lowest eight bits of the shifted value. "#ff8000" gives 0xff8000:
    // shifted by 16 it is 0xff (255), shifted by 8 it is 0xff80, cut to 0x80 (128), and unshifted
    // it is cut to 0, so the result is {255, 128, 0}.
    colour = TRGB{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return true;
  }
  const std::string lower = LowerCaseAscii(text);
  // A linear search from the first entry to the last, so nothing depends on the table being
  // sorted.
  const auto found = std::find_if(std::begin(NamedColours), std::end(NamedColours),
                                  [&](const TNamedColour& named) { return lower == named.Name; });
  if (found == std::end(NamedColours)) return false;
  colour = found->Colour;
  return true;
}

// Reads "24" or "24px" as pixels and "3%" or "2.5%" as a share of the shorter side. The unit is
// stripped first, then what remains must be a plain number in range. style changes only on
// success, and then one of the two size fields is set and the other zeroed, so that a single unit
// is in force.
bool ParseCaptionSize(const std::string& text, TCaptionStyle& style) {
  std::string number = LowerCaseAscii(text);
  const bool percent = !number.empty() && number.back() == '%';
  // Only one unit comes off: "24px%" loses its percent sign and is then refused for the letters
  // left. A bare "px" is too short to be stripped and is refused in the same way.
  if (percent) number.pop_back();
  else if (number.size() > 2 && number.compare(number.size() - 2, 2, "px") == 0) number.resize(number.size() - 2);
  // Signs, blanks and exponents are refused here, before strtod could accept them. One point is
  // allowed in a percentage and none in pixels: "2.5%" passes, "2.5" and "1.2.3%" do not.
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(number.begin(), number.end(), '.') > (percent ? 1 : 0)) {
    return false;
  }
  const double value = std::strtod(number.c_str(), nullptr);
  if (percent) {
    // A lone point before the percent sign gets past the character test, but strtod reads it as 0
    // and it is refused here, as "0%" is. 100 itself is allowed.
    if (value <= 0 || value > 100) return false;
    style.SizePercent = value;
    // The pixel size must go: a dry run looks at the percentage first, and a leftover in the other
    // field would leave two sizes set.
    style.SizePixels = 0;
    return true;
  }
  // Tested as a double, before the cast below: a very long row of digits is refused here and never
  // reaches an int that could not hold it.
  if (value < 1 || value > 10000) return false;
  style.SizePixels = static_cast<int>(value);
  style.SizePercent = 0;
  return true;
}

// Adds each option to app and also to runOptions, so the caller can treat them as a group. The
// resize options must be registered already, because get_option throws for a name it does not
// know. The options write into line while app parses, which is after this function has returned,
// so line must outlive the parsing and stay at the same address.
void AddCaptionOptions(CLI::App& app, TCommandLine& line, std::vector<CLI::Option*>& runOptions) {
  // The callbacks below capture this by reference; it refers to the member of line, not to a local
  // copy.
  TBatchChoices& batch = line.Batch;
  CLI::Option* lossless = app.add_flag(
      "--lossless", batch.Lossless,
      _("paint the caption into the 8 x 8 blocks it touches and keep every other block exactly; the picture is not "
        "resized"));
  // A resized picture is encoded whole anyway.
  for (const char* resize : {"--size", "--fit", "--no-enlarge", "--filter"}) lossless->excludes(app.get_option(resize));
  runOptions.push_back(lossless);
  // needs makes the parser refuse this flag when --lossless is not given as well.
  runOptions.push_back(app.add_flag("--lossless-align", batch.LosslessAlign,
                                    _("with --lossless, grow the caption's box to whole blocks, so that no pixel "
                                      "of the picture is encoded again"))
                           ->needs(lossless));
  // A callback rather than a bound variable, since the text has to be translated into an
  // enumerator and a bad one needs its own message.
  runOptions.push_back(app.add_option_function<std::string>(
                              "--caption-corner",
                              [&batch](const std::string& text) {
                                if (!ParseCaptionCorner(text, batch.CaptionStyle.Corner)) {
                                  throw CLI::ValidationError(
                                      "--caption-corner",
                                      Format(_("'%s' is not top-left, top-right, bottom-left or bottom-right"),
                                             text.c_str()));
                                }
                              },
                              _("put the caption in CORNER: top-left (default), top-right, bottom-left or "
                                "bottom-right"))
                           ->type_name("CORNER"));
  runOptions.push_back(app.add_option_function<std::string>(
                              "--caption-size",
                              [&batch](const std::string& text) {
                                // Gets the whole style and not one field, because a size in one
                                // unit has to clear the other.
                                if (!ParseCaptionSize(text, batch.CaptionStyle)) {
                                  throw CLI::ValidationError(
                                      "--caption-size",
                                      Format(_("'%s' is no size in pixels (1 to 10000) or percent (up to 100%%)"),
                                             text.c_str()));
                                }
                              },
                              _("letters SIZE high: pixels (24) or a percentage of the picture's shorter side (3%)"))
                           ->type_name("SIZE"));
  // Shared by the two colour options. none points to the flag that the word "none" sets, or is
  // null where a colour is required. The callback outlives this call, so it keeps the name as a
  // pointer, which holds because the callers pass string literals, and target as a reference into
  // line.
  auto colourOption = [&](const char* name, TRGB& target, bool* none, const std::string& help) {
    return app
        .add_option_function<std::string>(
            name,
            [name, &target, none](const std::string& text) {
              // With a null pointer the word falls through to ParseColour, which has no such name
              // and refuses it: letters cannot be drawn in "none".
              if (none && LowerCaseAscii(text) == "none") {
                *none = true;
                // The colour stays as it was; with the flag set, the dry run prints "none" in its
                // place.
                return;
              }
              if (!ParseColour(text, target)) {
                throw CLI::ValidationError(name, Format(_("'%s' is no colour name or #rrggbb"), text.c_str()));
              }
              // Naming a colour asks for a filled box, so the flag is cleared. This comes after
              // the parse, so a refused text does not alter it.
              if (none) *none = false;
            },
            help)
        ->type_name("COLOUR");
  };
  runOptions.push_back(colourOption("--caption-color", batch.CaptionStyle.Text, nullptr,
                                    _("draw the caption's letters in COLOUR (white)")));
  runOptions.push_back(colourOption("--caption-background", batch.CaptionStyle.Background,
                                    &batch.CaptionStyle.NoBackground,
                                    _("fill the caption's box with COLOUR (black), or none for the letters alone")));
  // Both ends of the range are allowed; 0 puts the box right at the edges. The parser checks the
  // number itself, so no callback is needed.
  runOptions.push_back(app.add_option("--caption-margin", batch.CaptionStyle.Margin,
                                      _("keep the caption's box N pixels from the picture's edges (5)"))
                           ->check(CLI::Range(0, 10000))
                           ->type_name("N"));
  runOptions.push_back(app.add_flag("--caption-fields", batch.CaptionFields,
                                    _("expand {name}, {camera}, {taken} and {exposure} in the caption from each "
                                      "photo")));
}

// Call it once parsing is over, when both values are final, whatever order the options were given
// in. The parser's own excludes cannot express this rule: it looks at whether an option is
// present, while --caption-background conflicts only when its value is "none". It throws the same
// exception type as the option callbacks, so one handler can serve both.
void CheckCaptionOptions(const TCommandLine& line) {
  if (line.Batch.LosslessAlign && line.Batch.CaptionStyle.NoBackground) {
    throw CLI::ValidationError(
        _("--lossless-align fills the caption's box to whole blocks; --caption-background none leaves it unfilled"));
  }
}
