// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HelpFormatter.h"

#include <algorithm>
#include <cwchar>
#include <sstream>
#include <vector>

#include "Translations.h"

namespace {

// Lines stay within a terminal of 80 columns, as GNU help does.
constexpr size_t LineWidth = 79;
// Where descriptions start, unless an option's names are longer.
constexpr size_t MaxColumn = 30;

// "  -j, --jobs N" or, without a short name, "      --size SIZE", so long names align.
std::string OptionNames(const CLI::Option* option) {
  std::string names = "  ";
  std::vector<std::string> parts;
  for (const std::string& name : option->get_snames()) parts.push_back("-" + name);
  for (const std::string& name : option->get_lnames()) parts.push_back("--" + name);
  if (option->get_snames().empty()) names += "    ";
  for (size_t i = 0; i < parts.size(); ++i) names += (i == 0 ? "" : ", ") + parts[i];
  // CLI11 appends its checks to the kind ("N:INT in [1 - 10000]"); the kind alone reads.
  if (option->get_type_size() != 0) {
    const std::string kind = option->get_type_name();
    names += " " + kind.substr(0, kind.find(':'));
  }
  return names;
}

// A piece of a line: a word, or part of one where the line may break (after a wide
// character: Chinese and Japanese put no blanks between words).
struct TPiece {
  std::string Text;
  size_t Width = 0;
  bool AfterBlank = false;
};

// Marks that a line never starts with, so the break goes before the character in front.
bool NeverStartsLine(wchar_t c) { return std::wcschr(L"\u3001\u3002\uFF0C\uFF0E\uFF01\uFF1F\uFF09\u300D\u300F\uFF1A\uFF1B", c); }

// The word's pieces and their widths in terminal columns, under the locale's encoding;
// a byte that does not decode counts one column.
void AddPieces(const std::string& word, std::vector<TPiece>& pieces) {
  std::mbstate_t state{};
  TPiece piece{"", 0, true};
  for (size_t at = 0; at < word.size();) {
    wchar_t c = 0;
    size_t length = std::mbrtowc(&c, word.data() + at, word.size() - at, &state);
    int width = 1;
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
      length = 1;
      state = {};
    } else {
      width = std::max(0, wcwidth(c));
    }
    if (width == 2 && !NeverStartsLine(c) && !piece.Text.empty()) {
      pieces.push_back(piece);
      piece = TPiece{};
    }
    piece.Text.append(word, at, length);
    piece.Width += static_cast<size_t>(width);
    at += length;
    if (width == 2) {
      pieces.push_back(piece);
      piece = TPiece{};
    }
  }
  if (!piece.Text.empty()) pieces.push_back(piece);
  // A closing mark joins the wide character before it.
  for (size_t i = pieces.size(); i-- > 1;) {
    std::mbstate_t first{};
    wchar_t c = 0;
    if (!pieces[i].AfterBlank && std::mbrtowc(&c, pieces[i].Text.data(), pieces[i].Text.size(), &first) < 8 &&
        NeverStartsLine(c)) {
      pieces[i - 1].Text += pieces[i].Text;
      pieces[i - 1].Width += pieces[i].Width;
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace

std::string WrapText(const std::string& text, size_t indent, size_t width) {
  std::string wrapped;
  std::istringstream paragraphs(text);
  std::string paragraph;
  bool firstLine = true;
  while (std::getline(paragraphs, paragraph)) {
    std::istringstream words(paragraph);
    std::vector<TPiece> pieces;
    std::string word;
    while (words >> word) AddPieces(word, pieces);
    std::string line;
    size_t lineWidth = 0;
    auto flush = [&] {
      if (!firstLine) wrapped += "\n" + std::string(indent, ' ');
      wrapped += line;
      firstLine = false;
      line.clear();
      lineWidth = 0;
    };
    for (const TPiece& piece : pieces) {
      const bool blank = piece.AfterBlank && !line.empty();
      if (!line.empty() && indent + lineWidth + (blank ? 1 : 0) + piece.Width > width) {
        flush();
      } else if (blank) {
        line += ' ';
        ++lineWidth;
      }
      line += piece.Text;
      lineWidth += piece.Width;
    }
    if (!pieces.empty() || paragraph.empty()) flush();
  }
  return wrapped;
}

std::string THelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const {
  std::vector<const CLI::Option*> options = app->get_options([](const CLI::Option* o) { return o->nonpositional(); });
  // GNU tools list --help and --version after everything else.
  const CLI::Option* help = app->get_help_ptr();
  const CLI::Option* version = app->get_version_ptr();
  std::stable_partition(options.begin(), options.end(),
                        [&](const CLI::Option* o) { return o != help && o != version; });
  std::stable_partition(options.begin(), options.end(), [&](const CLI::Option* o) { return o != version; });

  size_t column = 0;
  for (const CLI::Option* option : options) column = std::max(column, OptionNames(option).size() + 2);
  column = std::min(column, MaxColumn);

  std::string text = Format(_("Usage: %s %s"), name.c_str(), FUsage.c_str()) + "\n" + WrapText(app->get_description(), 0, LineWidth) +
                     "\n\n" + _("Options:") + "\n";
  for (const CLI::Option* option : options) {
    std::string line = OptionNames(option);
    if (line.size() + 2 > column) {
      text += line + "\n";
      line.clear();
    }
    line.resize(column, ' ');
    text += line + WrapText(option->get_description(), column, LineWidth) + "\n";
  }
  const std::string footer = app->get_footer();
  if (!footer.empty()) text += "\n" + footer + "\n";
  return text;
}
