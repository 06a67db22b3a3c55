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
#include "RunSettings.h"

class TPictureHolder;

// What a run does to every file that passes the file test.
struct TRunPlan {
  bool Backup = false;
  bool Resize = false;
  bool Stamp = false;  // a date caption, a caption or both
  TRunSizes Sizes;
  std::string Caption;
};

// The plan of a run with these options on this day. Raises EConvertError "'<text>' is not
// a valid integer value" for a custom size that is no whole number, resizing on or off.
TRunPlan FixRunPlan(const TRunOptions& options, const TDate& today);

// plan with the parts that the ticks alone decide (backup, resize, stamp) taken from
// options; sizes and caption text stay as fixed. The window reads the ticks afresh
// before each file.
TRunPlan WithTicksOf(TRunPlan plan, const TRunOptions& options);

enum class TFileOutcome {
  Skipped,    // the entry is no existing file with a JPEG suffix
  Done,
  Abandoned,  // stopped part-way; the picture's content is as before the step
};

// What a caller adds around the step. Each call comes from the thread running the step.
class TFileStepHooks {
public:
  virtual ~TFileStepHooks() = default;
  // Runs one image operation. An operation that raises has left its file byte for byte
  // as it was, so an override may run it again.
  virtual void RunOperation(const std::function<void()>& operation) { operation(); }
  // After the resize, with the probe holding the size it read.
  virtual void Resized() {}
  // True to keep hold of the picture's old content (an open descriptor, no copy) while
  // the step changes it, so that the step can still be abandoned.
  virtual bool MayAbandon() const { return false; }
  // Asked, when MayAbandon, after each part of the step (backup, resize, caption): true
  // ends the step and puts the picture's old content back if a part had changed it.
  virtual bool Abandon() { return false; }
};

// Works on the entry at path: nothing when it fails the file test; else the backup
// (when planned; a copy that cannot be made raises before the picture is touched), the
// resize through probe, the caption. Raises the error of the part that failed; the
// picture is then byte for byte what the last finished part left.
TFileOutcome ProcessFile(const TRunPlan& plan, const std::string& path, TPictureHolder& probe,
                         TFileStepHooks& hooks);
