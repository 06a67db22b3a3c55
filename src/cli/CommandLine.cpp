// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "SysUtils.h"

bool ParseSizeOption(const std::string& text, TOptionOverrides& overrides) {
  const std::string lower = LowerCaseAscii(text);
  const std::pair<const char*, TSizeChoice> presets[] = {
      {"small", TSizeChoice::Small}, {"medium", TSizeChoice::Medium}, {"large", TSizeChoice::Large}};
  for (const auto& [name, choice] : presets) {
    if (lower == name) {
      overrides.Size = choice;
      overrides.Resize = true;
      return true;
    }
  }
  // "x" is also a prefix of hexadecimal numbers ("$280x0x1E0"), so the split is where
  // both sides read.
  std::optional<size_t> split;
  for (size_t at = lower.find('x'); at != std::string::npos; at = lower.find('x', at + 1)) {
    int32_t ignored = 0;
    if (TryStrToInt(text.substr(0, at), ignored) && TryStrToInt(text.substr(at + 1), ignored)) {
      split = at;
      break;
    }
  }
  if (!split) {
    const size_t first = lower.find('x', 1);
    if (first == std::string::npos) return false;
    split = first;
  }
  overrides.Size = TSizeChoice::Custom;
  overrides.CustomWidth = text.substr(0, *split);
  overrides.CustomHeight = text.substr(*split + 1);
  overrides.Resize = true;
  return true;
}

TRunOptions ApplyOverrides(TRunOptions options, const TOptionOverrides& overrides) {
  if (overrides.Resize) options.Resize = *overrides.Resize;
  if (overrides.Size) {
    options.Size = *overrides.Size;
    if (*overrides.Size == TSizeChoice::Custom) {
      options.CustomWidth = overrides.CustomWidth;
      options.CustomHeight = overrides.CustomHeight;
    }
  }
  if (overrides.DateCaption) {
    options.DateCaption = *overrides.DateCaption;
    if (*overrides.DateCaption) options.DatePattern = overrides.DatePattern;
  }
  if (overrides.Caption) {
    options.Caption = *overrides.Caption;
    if (*overrides.Caption) options.CaptionText = overrides.CaptionText;
  }
  if (overrides.Backup) options.Backup = *overrides.Backup;
  return options;
}

namespace {

const char* const Description =
    "Rewrites JPEG files in place exactly as the Quorvel Free window does (backup copy as orig-<name>, resize, "
    "caption stamped white on black), with the options the window saved, several files at once.\n"
    "Options given here override the saved ones; the settings file is never written.";

const char* const Footer =
    "Entries that are no existing file ending in .jpg or jpeg are skipped. A file that fails is reported as\n"
    "'PATH: message' and left as it was; the others go on.\n"
    "Exit status: 0 all files done, 1 some files failed, 2 bad usage, 130 interrupted.\n"
    "Ctrl-C (or SIGTERM) starts no new file and lets the files under way finish; a second one ends at once,\n"
    "leaving the files under way as they were.";

// An option and its "--no-" twin, which exclude each other.
void AddSwitchPair(CLI::App& app, CLI::Option* on, const std::string& offName, const std::string& offHelp,
                   std::optional<bool>& target) {
  CLI::Option* off = app.add_flag_callback(offName, [&target] { target = false; }, offHelp);
  on->excludes(off);
}

}  // namespace

std::optional<TCommandLine> ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                             std::ostream& err, int& exitCode) {
  TCommandLine line;
  TOptionOverrides& overrides = line.Overrides;
  CLI::App app(Description, "quorvel-batch");
  app.set_version_flag("--version", "quorvel-batch " QUORVEL_VERSION);
  app.footer(Footer);
  app.get_formatter()->column_width(36);

  std::string size;
  CLI::Option* sizeOption = app.add_option("--size", size, "resize to 640x480, 800x600, 1024x768 or W x H")
                                ->type_name("small|medium|large|WxH");
  AddSwitchPair(app, sizeOption, "--no-resize", "do not resize", overrides.Resize);
  CLI::Option* date = app.add_option_function<std::string>(
                             "--date",
                             [&](const std::string& pattern) {
                               overrides.DateCaption = true;
                               overrides.DatePattern = pattern;
                             },
                             "stamp today's date: MM month, DD day, YY year, yyyy year in four digits")
                          ->type_name("FORMAT");
  AddSwitchPair(app, date, "--no-date", "no date caption", overrides.DateCaption);
  CLI::Option* caption = app.add_option_function<std::string>(
                                "--caption",
                                [&](const std::string& text) {
                                  overrides.Caption = true;
                                  overrides.CaptionText = text;
                                },
                                "stamp this text (after the date)")
                             ->type_name("TEXT");
  AddSwitchPair(app, caption, "--no-caption", "no caption text", overrides.Caption);
  CLI::Option* backup =
      app.add_flag_callback("--backup", [&] { overrides.Backup = true; }, "keep the untouched file as orig-<name>");
  AddSwitchPair(app, backup, "--no-backup", "keep no backup", overrides.Backup);
  app.add_flag("--no-settings", [&](int64_t) { line.UseSettings = false; },
               "start from nothing ticked instead of the saved options");
  app.add_option("--dpi", line.ScreenDpi, "display resolution for the caption's point size (96)")
      ->check(CLI::Range(1, 10000));
  app.add_option("-j,--jobs", line.Jobs, "files worked on at once (one per processor)")
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  app.add_option("--files-from", line.FileLists, "read entries from FILE, one per line ('-': standard input)")
      ->type_name("FILE")
      ->allow_extra_args(false);
  app.add_flag("-0,--null", line.NulSeparated, "entries in --files-from end with NUL, not a line break");
  app.add_flag("-n,--dry-run", line.DryRun, "say what would happen to each entry; touch nothing");
  app.add_flag("-q,--quiet", line.Quiet, "print failures only");
  app.add_option("files", line.Files, "JPEG files to rewrite")->type_name("FILE");

  try {
    std::vector<std::string> arguments;
    for (int i = argc - 1; i > 0; --i) arguments.emplace_back(argv[i]);
    app.parse(arguments);
    if (sizeOption->count() > 0 && !ParseSizeOption(size, overrides)) {
      throw CLI::ValidationError("--size", "'" + size + "' is not small, medium, large or WxH");
    }
    if (line.Files.empty() && line.FileLists.empty()) throw CLI::ValidationError("no files given");
  } catch (const CLI::Success& e) {
    exitCode = app.exit(e, out, err);
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    err << "quorvel-batch: " << e.what() << "\nTry 'quorvel-batch --help' for more information.\n";
    exitCode = 2;
    return std::nullopt;
  }
  exitCode = 0;
  return line;
}
