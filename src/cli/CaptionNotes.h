// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What quorvel-batch says of the caption options: a file whose lossless caption was
// encoded whole instead, the files whose caption fields were missing, in the summary,
// and the same for --dry-run.

#include <atomic>
#include <string>

#include "FileStep.h"
#include "Progress.h"

// Why a file took the usual path, as the user reads it.
std::string FallbackText(TLosslessFallback fallback);

// What the caption options change of the window's caption, for --dry-run ("" for
// nothing): "letters 24 px high, bottom-right, yellow on none".
std::string CaptionStyleDryRunText(const TCaptionStyle& style);

// "in the caption's blocks only", or "encoded whole: <why>", for the entry at path.
std::string LosslessDryRunText(const TRunPlan& plan, const std::string& path);

// Collects the notes of one run; every call may come from any worker.
class TCaptionNotes {
public:
  explicit TCaptionNotes(TProgress& progress) : FProgress(progress) {}

  // A note for a file whose caption took the usual path; counts both kinds.
  void Made(const std::string& path, bool fieldMissing, TLosslessFallback fallback);
  // For a file that failed: the note Made gives, where the failure came on the usual
  // path that plan's lossless caption fell back to.
  void Failed(const TRunPlan& plan, const std::string& path);
  // The counts, as notes before the summary, where there are any.
  void Summary();

private:
  TProgress& FProgress;
  std::atomic<size_t> FWhole{0};
  std::atomic<size_t> FFieldsMissing{0};
};
