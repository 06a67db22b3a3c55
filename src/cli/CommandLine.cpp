// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "CaptionOptions.h"
#include "HelpFormatter.h"
#include "ParseErrors.h"
#include "SysUtils.h"
#include "Translations.h"

// Turns the arguments of quorvel-batch into a TCommandLine and merges its overrides into a set of
// run options. ParseCommandLine declares the options with CLI11: those that stand for a setting of
// the window write into line.Overrides, the others into fields of line or into local strings.
// Checks that span several options run after the parse but inside the same try block, so bad usage
// found at either stage ends in one handler. ParseSizeOption is one of those later steps, and
// ApplyOverrides lays the collected overrides over the options it is given.
bool ParseSizeOption(const std::string& text, TOptionOverrides& overrides) {
  const std::string lower = LowerCaseAscii(text);
  const std::pair<const char*, const char*> presets[] = {
      {"small", SettingKey::Sizes[0]}, {"medium", SettingKey::Sizes[1]}, {"large", SettingKey::Sizes[2]}};
  for (const auto& [name, key] : presets) {
    if (lower == name) {
      // A preset also turns Resize on, so --size takes effect even where the saved options leave
      // resizing off.
      overrides[key] = true;
      overrides[SettingKey::Resize] = true;
      return true;
    }
  }
  // "x" is also a prefix of hexadecimal numbers ("$280x0x1E0"), so the split is where
  // both sides read.
  std::optional<size_t> split;
  // For "0x280x480" the first x leaves "0" and "280x480", which is no integer, so the search goes
  // on to the second x and finds "0x280" and "480". Positions found in lower are used to cut text,
  // so both must have the same length.
  for (size_t at = lower.find('x'); at != std::string::npos; at = lower.find('x', at + 1)) {
    int32_t ignored = 0;
    if (TryStrToInt(text.substr(0, at), ignored) && TryStrToInt(text.substr(at + 1), ignored)) {
      split = at;
      break;
    }
  }
  if (!split) {
    // No x has an integer on both sides. Starting at 1 keeps the width from being empty: "x600"
    // returns false, while "800xabc" is accepted here with "abc" as its height, to be reported
    // later as a bad number.
    const size_t first = lower.find('x', 1);
    if (first == std::string::npos) return false;
    split = first;
  }
  overrides[SettingKey::Sizes[3]] = true;
  // Both sides are stored as typed, not as numbers, and no range is checked here: "1600x1200"
  // stores "1600" and "1200".
  overrides[SettingKey::CustomWidth] = text.substr(0, *split);
  overrides[SettingKey::CustomHeight] = text.substr(*split + 1);
  overrides[SettingKey::Resize] = true;
  return true;
}

// options is taken by value and moved on, so a caller that passes a copy keeps its own object
// unchanged.
TRunOptions ApplyOverrides(TRunOptions options, const TOptionOverrides& overrides) {
  return WithSettingValues(std::move(options), overrides);
}

namespace {

// N_ only marks the text for the translation catalogue; the lookup happens when ParseCommandLine
// passes it through _().
const char* const Description = N_(
    "Rewrite each JPEG FILE in place as the Quorvel Free window does: keep the untouched file as orig-<name>, "
    "resize it, stamp a date and a caption white on black; several files at once. The options start from those "
    "the window saved; the settings file is never written.");

// The explanations after the options, a paragraph each, broken into lines by hand as
// GNU help is, so a translation chooses its own breaks.
const char* const Footer[] = {
    N_("SIZE is small (640x480), medium (800x600), large (1024x768) or WIDTHxHEIGHT,\n"
       "turned to HEIGHTxWIDTH for a picture taller than wide. FILTER is nearest (the\n"
       "window's samples, the default) or smooth (Lanczos-3 over a reduced-scale\n"
       "decode, in linear light when shrinking).\n"),
    N_("FORMAT stamps MM as the month, DD the day, YY the whole year and yyyy the year\n"
       "in four digits; other characters stay. With --date-from taken, a photo whose\n"
       "EXIF data holds no date taken fails and is left as it was.\n"),
    N_("Without --keep-metadata, only the colour profile is kept, as in the window.\n"),
    N_("With --lossless, only the blocks under the caption are encoded again, with the\n"
       "file's own tables; the picture stays stored as it was, so its orientation tag\n"
       "stays (the caption is turned to match) and is all that is kept of the EXIF data\n"
       "without --keep-metadata. A 12-bit, CMYK or lossless JPEG, or a resized picture,\n"
       "is encoded whole, and the run says so.\n"),
    N_("COLOUR is a CSS colour name or #rrggbb. With --caption-fields, {name} is the\n"
       "file name without its ending, {camera} the camera's make and model, {taken} the\n"
       "date taken through FORMAT and {exposure} the shutter, aperture and ISO; {{ and\n"
       "}} are braces. A field the photo lacks is left empty, and the run counts them.\n"),
    N_("Entries that are no existing file ending in .jpg or jpeg are skipped. A file\n"
       "that fails is reported as 'FILE: message' and left as it was; the others go on.\n"),
    N_("With --recursive, a folder's files are taken depth first, names in byte order;\n"
       "names starting with '.', backups (orig-*) and the output folder are left alone.\n"
       "With --output-dir the tree is copied as rsync does: DIR/ROOT/a/x.jpg for ROOT,\n"
       "DIR/a/x.jpg for ROOT/ (a trailing slash takes the folder's contents).\n"),
    N_("--json writes for each entry an object of input, output, backup, outcome\n"
       "(done, skipped with a reason, failed with a message), width, height and bytes\n"
       "before and after, and milliseconds. A path that is not UTF-8 also comes as\n"
       "base64 in \"input_base64\" (\"output_base64\", \"backup_base64\").\n"),
    N_("A rewritten or restored file's thumbnails in the freedesktop cache are removed.\n"),
    N_("With --convert, a HEIC, HEIF, AVIF, WebP, PNG or TIFF picture, told by its\n"
       "content, is written as a new STEM.jpg beside it or in DIR: upright, laid on\n"
       "white where transparent, with its colour profile; of several pictures (a burst,\n"
       "an animation, pages) the first. The picture is only read; an existing STEM.jpg\n"
       "is kept unless --overwrite. High-dynamic-range pictures are refused.\n"),
    N_("Ctrl-C (or SIGTERM) starts no new file and lets the files under way finish; a\n"
       "second one ends at once, leaving the files under way as they were.\n"),
    N_("A backup never replaces an earlier one: an orig-<name> with other content is\n"
       "first kept with .~N~ before its ending (orig-a.~1~.jpg for a.jpg; N one higher\n"
       "each time).\n"
       "--restore puts FILE back as orig-<name> holds it, and the newest numbered\n"
       "backup becomes orig-<name> again: each --restore goes back one run, to the\n"
       "first original.\n"),
    "\n",
    N_("Exit status:\n"
       " 0    if every file was done,\n"
       " 1    if some files failed,\n"
       " 2    if the command line was wrong,\n"
       " 130  if interrupted.\n"),
    "\n",
    // TRANSLATORS: the example's caption may be translated; the rest are commands.
    N_("Example:\n"
       "  quorvel-batch --size medium --caption 'Summer 2026' --backup *.jpg\n"
       "  quorvel-batch --size 1600x1200 --fit --no-enlarge --filter smooth *.jpg"),
};

// Paragraphs are joined with nothing between them, so each must bring its own final line break, in
// translations too. The bare "\n" entries make the blank lines before the exit status and the
// example.
std::string FooterText() {
  std::string text;
  for (const char* paragraph : Footer) text += _(paragraph);
  return text;
}

// An option and its "--no-" twin, which clears the setting at key; they exclude each
// other. Returns the twin.
CLI::Option* AddSwitchPair(CLI::App& app, CLI::Option* on, const std::string& offName, const std::string& offHelp,
                           TOptionOverrides& overrides, const char* key) {
  // The callback runs during app.parse, after this function has returned. It holds a reference to
  // overrides and a copy of the key pointer, so both targets must outlive the parse.
  CLI::Option* off = app.add_flag_callback(offName, [&overrides, key] { overrides[key] = false; }, offHelp);
  // CLI11 records an exclusion on both options, so one call covers either order on the command
  // line.
  on->excludes(off);
  return off;
}

}  // namespace

std::optional<TCommandLine> ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                             std::ostream& err, int& exitCode) {
  TCommandLine line;
  // A reference into line, so what the callbacks write is part of the returned value. They refer
  // to locals of this function, which is sound because app, their owner, ends with the same call.
  TOptionOverrides& overrides = line.Overrides;
  CLI::App app(_(Description), "quorvel-batch");
  app.set_help_flag("-h,--help", _("display this help and exit"));
  app.set_version_flag("--version", "quorvel-batch " QUORVEL_VERSION, _("output version information and exit"));
  app.footer(FooterText());
  app.formatter(std::make_shared<THelpFormatter>("[OPTION]... [FILE]..."));

  // Taken as plain text and read by ParseSizeOption after the parse, which allows an error message
  // that quotes what was typed.
  std::string size;
  CLI::Option* sizeOption = app.add_option("--size", size, _("resize to SIZE"))
                                ->type_name("SIZE");
  // Collects the options that --restore excludes. A new option that shapes a run must be added
  // before the loop over this list, or it would be accepted beside --restore and have no say
  // there.
  std::vector<CLI::Option*> runOptions = {sizeOption};
  // --no-resize sets Resize to false during the parse, whereas ParseSizeOption sets it to true
  // afterwards. Without the exclusion, --size would win whatever the order typed.
  runOptions.push_back(AddSwitchPair(app, sizeOption, "--no-resize", _("do not resize"), overrides, SettingKey::Resize));
  runOptions.push_back(
      app.add_flag("--fit", line.Fit, _("fit the picture in SIZE with its aspect kept, instead of stretching it")));
  runOptions.push_back(app.add_flag("--no-enlarge", line.NoEnlarge, _("leave a picture already inside SIZE at its size")));
  std::string filter;
  CLI::Option* filterOption =
      app.add_option("--filter", filter, _("resize with FILTER: nearest (default) or smooth"))->type_name("FILTER");
  runOptions.push_back(filterOption);
  CLI::Option* date = app.add_option_function<std::string>(
                             "--date",
                             [&](const std::string& pattern) {
                               // Two keys are set: the switch and its pattern. The pattern alone
                               // would stamp nothing if the saved options had the date turned off.
                               // --caption does the same with its text.
                               overrides[SettingKey::DateCaption] = true;
                               overrides[SettingKey::DatePattern] = pattern;
                             },
                             _("stamp today's date through FORMAT"))
                          ->type_name("FORMAT");
  runOptions.push_back(date);
  runOptions.push_back(AddSwitchPair(app, date, "--no-date", _("no date caption"), overrides, SettingKey::DateCaption));
  CLI::Option* caption = app.add_option_function<std::string>(
                                "--caption",
                                [&](const std::string& text) {
                                  overrides[SettingKey::Caption] = true;
                                  overrides[SettingKey::CaptionText] = text;
                                },
                                _("stamp TEXT (after the date)"))
                             ->type_name("TEXT");
  runOptions.push_back(caption);
  runOptions.push_back(AddSwitchPair(app, caption, "--no-caption", _("no caption text"), overrides, SettingKey::Caption));
  CLI::Option* backup =
      app.add_flag_callback("--backup", [&] { overrides[SettingKey::Backup] = true; },
                            _("keep the untouched file as orig-<name> (an earlier one is kept numbered)"));
  runOptions.push_back(backup);
  runOptions.push_back(AddSwitchPair(app, backup, "--no-backup", _("keep no backup"), overrides, SettingKey::Backup));
  // CLI11 runs the check before the callback, so only "taken" or "today", in lower case, reaches
  // the comparison, and today sets the flag to false.
  runOptions.push_back(app.add_option_function<std::string>(
         "--date-from", [&](const std::string& when) { line.Batch.DateFromTaken = when == "taken"; },
         _("the date caption's day: taken (the photo's EXIF date taken) or today (the default)"))
      ->check(CLI::IsMember({"taken", "today"}))
      ->type_name("WHEN"));
  // The option pointer is kept because the value alone can't tell a typed --quality 60 from the
  // default; the count is tested after the parse.
  CLI::Option* quality =
      app.add_option("--quality", line.Batch.ResizeQuality, _("JPEG quality N of a resized picture, 1 to 100 (60)"))
          ->check(CLI::Range(1, 100))
          ->type_name("N");
  runOptions.push_back(quality);
  runOptions.push_back(app.add_option("--caption-quality", line.Batch.CaptionQuality,
                 _("JPEG quality N of a captioned picture, 1 to 100 (90)"))
      ->check(CLI::Range(1, 100))
      ->type_name("N"));
  CLI::Option* keepMetadata =
      app.add_flag("--keep-metadata", line.Batch.KeepMetadata,
                   _("keep the EXIF, XMP and IPTC data and the comment, without the GPS location (orientation, "
                     "size and thumbnail made to match)"));
  runOptions.push_back(keepMetadata);
  // needs() makes --keep-gps without --keep-metadata a usage error instead of an option with no
  // effect.
  runOptions.push_back(
      app.add_flag("--keep-gps", line.Batch.KeepGps, _("with --keep-metadata, keep the GPS location too"))
          ->needs(keepMetadata));
  CLI::Option* outputDir =
      app.add_option("--output-dir", line.Batch.OutputDir,
                     _("write each result to DIR (made when missing) under its own name; the FILEs are only read"))
          ->type_name("DIR");
  runOptions.push_back(outputDir);
  CLI::Option* overwrite =
      app.add_flag("--overwrite", line.Batch.Overwrite, _("with --output-dir or --convert, replace an existing file of the result's name (never a FILE)"));
  runOptions.push_back(overwrite);
  CLI::Option* convert = app.add_flag(
      "--convert", line.Batch.Convert,
      _("write each HEIC, HEIF, AVIF, WebP, PNG or TIFF picture as a new STEM.jpg (quality 90 unless --quality "
        "is given); the picture is only read"));
  runOptions.push_back(convert);
  std::string sampling;
  runOptions.push_back(app.add_option("--sampling", sampling,
                                      _("write colour at MODE: 4:4:4, 4:2:2 or 4:2:0 (4:2:0, but 4:4:4 for smooth "
                                        "and converted results at quality 90 or more)"))
                           ->check(CLI::IsMember({"4:4:4", "4:2:2", "4:2:0"}))
                           ->type_name("MODE"));
  runOptions.push_back(app.add_flag("--keep-time", line.KeepTime,
                                    _("give each rewritten picture back its modification and access times")));
  CLI::Option* beside = app.add_flag(
      "--beside", line.Batch.OutputBeside,
      _("take a relative --output-dir from each FILE's folder; alone, write to a folder 'Resized' (in the user's "
        "language) beside each FILE"));
  runOptions.push_back(beside);
  // Appends to runOptions, so it must stay above the loop that makes --restore exclude them.
  AddCaptionOptions(app, line, runOptions);
  CLI::Option* restore =
      app.add_flag("--restore", line.Restore, _("put each FILE back as it was before its last backed-up run"));
  // Options declared below this loop, such as --recursive, --dry-run and --jobs, can still be
  // combined with --restore.
  for (CLI::Option* option : runOptions) restore->excludes(option);
  // UseSettings starts as true and the flag has to clear it, hence a callback; a flag bound to the
  // field would set it to true.
  app.add_flag("--no-settings", [&](int64_t) { line.UseSettings = false; },
               _("start from nothing ticked instead of the saved options"));
  app.add_option("--dpi", line.ScreenDpi, _("measure the caption's point size at N dots per inch (96)"))
      ->check(CLI::Range(1, 10000))
      ->type_name("N");
  // The range starts at 1, so the 0 that means one job per processor is reached only by leaving
  // the option out.
  app.add_option("-j,--jobs", line.Jobs, _("work on N files at once (one per processor)"))
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  // An option bound to a vector would otherwise swallow the arguments after it. With this,
  // "--files-from list a.jpg" reads one list and leaves a.jpg as a FILE; several lists need the
  // option repeated.
  app.add_option("--files-from", line.FileLists, _("read entries from FILE, one per line; - reads standard input"))
      ->type_name("FILE")
      ->allow_extra_args(false);
  app.add_flag("-0,--null", line.NulSeparated, _("entries in --files-from end with NUL, not a line break"));
  CLI::Option* recursive =
      app.add_flag("-r,--recursive", line.Recursive, _("walk each folder FILE and its subfolders for JPEG files"));
  app.add_flag("--follow-links", line.FollowLinks, _("with --recursive, follow links to folders"))->needs(recursive);
  app.add_flag("--json", line.Json, _("report each entry as a line of JSON on standard output"));
  app.add_flag("-n,--dry-run", line.DryRun, _("say what would happen to each entry; touch nothing"));
  app.add_flag("-q,--quiet", line.Quiet, _("print failures only"));
  app.add_flag("--notify", line.Notify,
               _("show the progress and the outcome as a desktop notification too, which can open the folder"));
  app.add_option("files", line.Files, _("JPEG files to rewrite"))->type_name("FILE");

  try {
    std::vector<std::string> arguments;
    // CLI11's parse of a vector expects the arguments in reverse order, without the program name:
    // "-q a.jpg" is passed as "a.jpg", "-q".
    for (int i = argc - 1; i > 0; --i) arguments.emplace_back(argv[i]);
    app.parse(arguments);
    // The count is tested first because size stays empty when the option is not given, and an
    // empty text would be refused.
    if (sizeOption->count() > 0 && !ParseSizeOption(size, overrides)) {
      throw CLI::ValidationError("--size", Format(_("'%s' is not small, medium, large or WxH"), size.c_str()));
    }
    if (filterOption->count() > 0) {
      // Compared in lower case, so "Smooth" is accepted, unlike the values of --date-from and
      // --sampling, which must match exactly. The message quotes the text as typed.
      const std::string name = LowerCaseAscii(filter);
      if (name != "nearest" && name != "smooth") {
        throw CLI::ValidationError("--filter", Format(_("'%s' is not nearest or smooth"), filter.c_str()));
      }
      line.Filter = name == "smooth" ? TResizeFilter::Smooth : TResizeFilter::Nearest;
    }
    // Looks at the typed option only: a backup setting that comes from the saved options does not
    // raise this error.
    if (backup->count() > 0 && outputDir->count() > 0) {
      throw CLI::ValidationError(_("--backup and --output-dir exclude each other: with --output-dir the files are only read"));
    }
    // Either of two options is enough, which needs() can't express, since it asks for all those
    // named.
    if (overwrite->count() > 0 && outputDir->count() == 0 && convert->count() == 0) {
      throw CLI::RequiresError("--overwrite", "--output-dir");
    }
    // --quality 75 makes both qualities 75. Without it they keep their separate defaults, 60 for
    // resized and 90 for converted pictures by the help text.
    if (quality->count() > 0) line.Batch.ConvertQuality = line.Batch.ResizeQuality;
    // When the option is not given, Batch.Sampling keeps its initial value. The check has limited
    // the text to three modes, so the last branch can only be 4:2:0.
    if (!sampling.empty()) {
      line.Batch.Sampling = sampling == "4:4:4"   ? TChromaSampling::S444
                            : sampling == "4:2:2" ? TChromaSampling::S422
                                                  : TChromaSampling::S420;
    }
    // Must come before the --beside step, which takes an empty OutputDir as not given and would
    // quietly replace it with the default folder.
    if (outputDir->count() > 0 && line.Batch.OutputDir.empty()) {
      throw CLI::ValidationError("--output-dir", _("the folder's name is empty"));
    }
    if (beside->count() > 0) {
      if (backup->count() > 0) {
        throw CLI::ValidationError(_("--backup and --beside exclude each other: with --beside the files are only read"));
      }
      // TRANSLATORS: the folder that --beside makes beside the pictures for their copies.
      if (line.Batch.OutputDir.empty()) line.Batch.OutputDir = _("Resized");
      // front() needs a string that is not empty, so the default name is filled in first. "out"
      // passes here and "/tmp/out" is refused.
      if (line.Batch.OutputDir.front() == '/') {
        throw CLI::ValidationError("--beside", _("the folder beside each file needs a relative --output-dir"));
      }
    }
    // Stays inside the try block because it reports contradictions by throwing
    // CLI::ValidationError.
    CheckCaptionOptions(line);
    // A --files-from list counts as input even if it turns out to hold no entries, as the lists
    // are not read here.
    if (line.Files.empty() && line.FileLists.empty()) throw CLI::ValidationError(_("no files given"));
  } catch (const CLI::Success& e) {
    // CLI11 raises help and version as CLI::Success, which derives from ParseError, so this
    // handler must precede the general one. exit() prints the text to out and returns 0.
    exitCode = app.exit(e, out, err);
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    // Printed here rather than through app.exit, which would return CLI11's own error codes
    // instead of the single ExitUsage that scripts can test.
    err << "quorvel-batch: " << TranslateParseError(e.what()) << "\n" << _("Try 'quorvel-batch --help' for more information.") << "\n";
    exitCode = ExitUsage;
    return std::nullopt;
  }
  exitCode = ExitAllDone;
  return line;
}
