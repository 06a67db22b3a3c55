// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The per-file step of a run, the one both the window and quorvel-batch call: the file
// test, the backup copy, the resize and the caption, with the sizes, font size and
// caption text fixed once per run.

#include <functional>
#include <string>

#include "BatchRules.h"
#include "CaptionText.h"
#include "ResizeTarget.h"
#include "RunSettings.h"

class TPictureHolder;
struct TImageJob;

// What a run does to every file that passes the file test.
struct TRunPlan {
  bool Backup = false;
  bool Resize = false;
  bool Stamp = false;  // a date caption, a caption or both
  TRunSizes Sizes;
  // quorvel-batch's own: the size as a box to fit in, kept for a picture inside it, and
  // the filter; the window leaves them as they are.
  bool Fit = false;
  bool NoEnlarge = false;
  TResizeFilter Filter = TResizeFilter::Nearest;
  std::string Caption;
  int DotsPerInch = 96;  // the display's logical resolution, for the caption's point size
};

// The plan of a run with these options on this day, on a display of dotsPerInch (96
// when 0 or less). Raises EConvertError "'<text>' is not a valid integer value" for a
// custom size that is no whole number, resizing on or off.
TRunPlan FixRunPlan(const TRunOptions& options, const TDate& today, int dotsPerInch);

// What the image operations do to a file under plan.
TImageJob ImageJobOf(const TRunPlan& plan);

// plan with the parts that the ticks alone decide (backup, resize, stamp) taken from
// options; sizes and caption text stay as fixed. The window reads the ticks afresh
// before each file.
TRunPlan WithTicksOf(TRunPlan plan, const TRunOptions& options);

enum class TFileOutcome {
  Skipped,    // the entry is no existing file with a JPEG suffix
  Done,
  Abandoned,  // stopped part-way; the picture is as before the step
};

// What a caller adds around the step. Each call comes from the thread running the step.
class TFileStepHooks {
public:
  virtual ~TFileStepHooks() = default;
  // Runs the image operations (resize and caption, made in memory together). An
  // operation that raises has left its file byte for byte as it was, so an override may
  // run it again.
  virtual void RunOperation(const std::function<void()>& operation) { operation(); }
  // After the operations of a step that resizes, with the probe holding the size it read.
  virtual void Resized() {}
  // Asked after the backup and before the picture is replaced: true ends the step there,
  // with the picture as it was.
  virtual bool Abandon() { return false; }
};

// Works on the entry at path: nothing when it fails the file test; else the backup
// (when planned; a copy that cannot be made raises before the picture is touched), then
// the resize through probe (null: a probe of the step's own) and the caption, made in
// memory, and one replace of the picture. The picture must stay the file it was when the
// step began, backup included, or EFileChangedError keeps the newer file. Raises the
// error of the part that failed; the picture is then byte for byte as before the step.
TFileOutcome ProcessFile(const TRunPlan& plan, const std::string& path, TPictureHolder* probe,
                         TFileStepHooks& hooks);
