#include "FileStep.h"

#include <vector>

#include "FileUtils.h"
#include "ImageOps.h"

TRunPlan FixRunPlan(const TRunOptions& options, const TDate& today) {
  TRunPlan plan;
  plan.Sizes = FixRunSizes(options.Size, options.CustomWidth, options.CustomHeight, options.Resize);
  plan.Caption =
      BuildCaptionText(options.DateCaption, options.DatePattern, options.Caption, options.CaptionText, today);
  plan.Backup = options.Backup;
  plan.Resize = options.Resize;
  plan.Stamp = options.DateCaption || options.Caption;
  return plan;
}

TFileOutcome ProcessFile(const TRunPlan& plan, const std::string& path, TPictureHolder& probe,
                         TFileStepHooks& hooks) {
  if (!IsJpegEntry(path)) return TFileOutcome::Skipped;
  if (plan.Backup) CopyFileReplacing(path, BackupPath(path));
  if (plan.Resize) {
    std::vector<unsigned char> before;
    const bool mayAbandon = plan.Stamp && hooks.MayAbandon();
    if (mayAbandon) before = ReadFileBytes(path);
    hooks.RunOperation([&] { ResizeImage(probe, path, plan.Sizes.Width, plan.Sizes.Height); });
    hooks.Resized();
    if (mayAbandon && hooks.Abandon()) {
      ReplaceFileContents(path, before.data(), before.size());
      return TFileOutcome::Abandoned;
    }
  }
  if (plan.Stamp) hooks.RunOperation([&] { AddCaption(path, plan.Caption, plan.Sizes.FontSize); });
  return TFileOutcome::Done;
}
