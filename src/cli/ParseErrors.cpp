// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ParseErrors.h"

#include <regex>

#include "Translations.h"

namespace {

struct TParseTemplate {
  const char* Pattern;  // CLI11's message, its pieces captured in order
  const char* Format;   // the same message with %s for each piece, for the catalogue
};

// The templates quorvel-batch's options can reach; the English of each format rebuilds
// CLI11's message exactly. Option names come first so that "--size: 'x' ..." (our own
// message, already translated) never matches a template that starts with a word.
const TParseTemplate Templates[] = {
    // TRANSLATORS: %s lists the unknown arguments as typed.
    {"The following argument was not expected: (.*)", N_("The following argument was not expected: %s")},
    // TRANSLATORS: %s lists the unknown arguments as typed.
    {"The following arguments were not expected: (.*)", N_("The following arguments were not expected: %s")},
    // TRANSLATORS: an option's name, the value typed, and the smallest and largest allowed.
    {"(--?[^ :]+): Value (.*) not in range (.*) to (.*)", N_("%s: Value %s not in range %s to %s")},
    // TRANSLATORS: an option's name and the value typed.
    {"(--?[^ :]+): Value (.*) could not be converted", N_("%s: Value %s could not be converted")},
    // TRANSLATORS: two option names that cannot be given together.
    {"(--?[^ ]+) excludes (--?[^ ]+)", N_("%s excludes %s")},
    // TRANSLATORS: an option's name and the value typed after "=".
    {"Could not convert: (--?[^ ]+) = (.*)", N_("Could not convert: %s = %s")},
    // TRANSLATORS: an option's name, how many values it takes, and the kind of value.
    {"(--?[^ :]+): ([0-9]+) required (.*) missing", N_("%s: %s required %s missing")},
    // TRANSLATORS: an option's name.
    {"(--?[^ :]+): too many inputs for a flag", N_("%s: too many inputs for a flag")},
    // TRANSLATORS: an option's name.
    {"(--?[^ ]+) was given a disallowed flag override", N_("%s was given a disallowed flag override")},
    // TRANSLATORS: an option's name.
    {"(--?[^ :]+): Should be true/false or a number", N_("%s: Should be true/false or a number")},
    // TRANSLATORS: an option's name, the value typed, and the values allowed.
    {"(--?[^ :]+): (.*) not in (\\{.*\\})", N_("%s: %s not in %s")},
    // TRANSLATORS: an option given, and the option it needs beside it.
    {"(--?[^ ]+) requires (--?[^ ]+)", N_("%s requires %s")},
    // TRANSLATORS: an option's name, how many values it takes, and how many it got.
    {"(--?[^ :]+): At Most ([0-9]+) required but received ([0-9]+)",
     N_("%s: At Most %s required but received %s")},
};

}  // namespace

std::string TranslateParseError(const std::string& message) {
  for (const TParseTemplate& entry : Templates) {
    std::smatch pieces;
    if (!std::regex_match(message, pieces, std::regex(entry.Pattern))) continue;
    std::string piece[4];
    for (size_t i = 1; i < pieces.size() && i <= 4; ++i) piece[i - 1] = pieces[i].str();
    // Unused pieces are empty arguments, which printf ignores.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return Format(Translate(entry.Format), piece[0].c_str(), piece[1].c_str(), piece[2].c_str(), piece[3].c_str());
#pragma GCC diagnostic pop
  }
  return message;
}
