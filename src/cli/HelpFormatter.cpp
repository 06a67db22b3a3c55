// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HelpFormatter.h"

#include <algorithm>
#include <sstream>
#include <vector>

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

}  // namespace

std::string WrapText(const std::string& text, size_t indent, size_t width) {
  std::string wrapped;
  std::istringstream paragraphs(text);
  std::string paragraph;
  bool firstLine = true;
  while (std::getline(paragraphs, paragraph)) {
    std::istringstream words(paragraph);
    std::string word, line;
    auto flush = [&] {
      if (!firstLine) wrapped += "\n" + std::string(indent, ' ');
      wrapped += line;
      firstLine = false;
      line.clear();
    };
    bool any = false;
    while (words >> word) {
      any = true;
      const size_t used = indent + line.size();
      if (!line.empty() && used + 1 + word.size() > width) flush();
      line += (line.empty() ? "" : " ") + word;
    }
    if (any || paragraph.empty()) flush();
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

  std::string text = "Usage: " + name + " " + FUsage + "\n" + WrapText(app->get_description(), 0, LineWidth) +
                     "\n\nOptions:\n";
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
