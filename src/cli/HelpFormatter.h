// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The --help text in the layout of the GNU tools people script with: a usage line,
// the description, then one line per option with its short and long names in aligned
// columns and the value's kind in words ("--jobs N"), --help and --version last, and
// the footer (value forms, exit status, an example). Built from the options the parser
// holds, so the text cannot drift from what is parsed.

#include <CLI/CLI.hpp>

#include <string>

class THelpFormatter : public CLI::FormatterBase {
 public:
  // Usage after "Usage: <program> ", such as "[OPTION]... [FILE]...".
  explicit THelpFormatter(std::string usage) : FUsage(std::move(usage)) {}
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

 private:
  std::string FUsage;
};

// Breaks text that starts at column indent into lines that end by column width, at
// blanks; every line after the first is indented by indent blanks, and a line break in
// text starts a new line. A word longer than a line stands on a line of its own.
std::string WrapText(const std::string& text, size_t indent, size_t width);
