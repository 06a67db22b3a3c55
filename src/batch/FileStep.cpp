// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileStep.h"

#include "Backups.h"
#include "FileUtils.h"
#include "ImageOps.h"

TRunPlan FixRunPlan(const TRunOptions& options, const TDate& today, int dotsPerInch) {
  TRunPlan plan;
  plan.Sizes = FixRunSizes(options.Size, options.CustomWidth, options.CustomHeight, options.Resize);
  plan.Caption =
      BuildCaptionText(options.DateCaption, options.DatePattern, options.Caption, options.CaptionText, today);
  plan.DotsPerInch = dotsPerInch > 0 ? dotsPerInch : 96;
  return WithTicksOf(plan, options);
}

TRunPlan WithTicksOf(TRunPlan plan, const TRunOptions& options) {
  plan.Backup = options.Backup;
  plan.Resize = options.Resize;
  plan.Stamp = options.DateCaption || options.Caption;
  return plan;
}

TImageJob ImageJobOf(const TRunPlan& plan) {
  TImageJob job;
  job.Resize = plan.Resize;
  job.Width = plan.Sizes.Width;
  job.Height = plan.Sizes.Height;
  job.Fit = plan.Fit;
  job.NoEnlarge = plan.NoEnlarge;
  job.Filter = plan.Filter;
  job.Caption = plan.Stamp;
  job.Text = plan.Caption;
  job.FontSize = plan.Sizes.FontSize;
  job.DotsPerInch = plan.DotsPerInch;
  return job;
}

TFileOutcome ProcessFile(const TRunPlan& plan, const std::string& path, TPictureHolder* probe,
                         TFileStepHooks& hooks) {
  if (!IsJpegEntry(path)) return TFileOutcome::Skipped;
  // Taken before the backup reads the picture: the change check spans the whole step.
  const TFileIdentity before = CurrentFileIdentity(path);
  if (plan.Backup) {
    MakeBackup(path);
    if (hooks.Abandon()) return TFileOutcome::Abandoned;
  }
  if (!plan.Resize && !plan.Stamp) return TFileOutcome::Done;
  TRewrittenPicture result;
  hooks.RunOperation([&] { result = RewritePicture(probe, path, ImageJobOf(plan), &before); });
  if (plan.Resize) hooks.Resized();
  // The one replace: stopped before it, the picture stays wholly old; after it, it is
  // wholly new.
  if (hooks.Abandon()) return TFileOutcome::Abandoned;
  WriteRewrittenPicture(path, result);
  return TFileOutcome::Done;
}
