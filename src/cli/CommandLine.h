// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The command line of quorvel-batch: what it asks for, and how its option overrides
// combine with the options the window saved.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "FileStep.h"
#include "ResizeTarget.h"
#include "RunSettings.h"

// Exit codes a script can test.
enum TExitCode : int { ExitAllDone = 0, ExitSomeFailed = 1, ExitUsage = 2, ExitInterrupted = 130 };

// What the command line overrides, by settings key, as if the settings file said so; an
// option not given leaves the saved value.
using TOptionOverrides = TSettingValues;

struct TCommandLine {
  bool UseSettings = true;
  TOptionOverrides Overrides;
  TBatchChoices Batch;  // what the window has no control for
  int ScreenDpi = 96;
  bool Fit = false;        // the size is a box to fit in
  bool NoEnlarge = false;  // a picture inside the box keeps its size
  TResizeFilter Filter = TResizeFilter::Nearest;
  unsigned Jobs = 0;  // 0: one per processor the program may use
  std::vector<std::string> Files;
  std::vector<std::string> FileLists;  // --files-from; "-" is standard input
  bool NulSeparated = false;
  bool Restore = false;  // undo the last backed-up run of each file instead of a run
  bool DryRun = false;
  bool Quiet = false;
  bool Recursive = false;    // a folder entry is walked, its subfolders too
  bool FollowLinks = false;  // the walk follows links to folders
  bool Json = false;         // a line of JSON on standard output for each entry
  bool KeepTime = false;     // a rewritten picture keeps its modification and access times
  bool Notify = false;  // progress and outcome as a desktop notification too
};

// Parses argv. On --help or --version prints to out and sets exitCode 0; on bad usage
// prints "quorvel-batch: <what>" and a hint to err and sets exitCode 2; returns
// nothing in both cases.
std::optional<TCommandLine> ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                             std::ostream& err, int& exitCode);

// "small", "medium", "large" or "<W>x<H>" (either letter case), W and H in the window's
// integer syntax; the split is the first one at which both sides read as integers, else
// the first "x" after the first character, so that a bad number is named as the window
// names it. False when the text is none of these forms.
bool ParseSizeOption(const std::string& text, TOptionOverrides& overrides);

// The saved options with the overrides applied.
TRunOptions ApplyOverrides(TRunOptions options, const TOptionOverrides& overrides);
