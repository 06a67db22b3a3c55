// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileStep.h"

#include <fcntl.h>

#include <optional>
#include <vector>

#include "FileUtils.h"
#include "ImageOps.h"

TRunPlan FixRunPlan(const TRunOptions& options, const TDate& today) {
  TRunPlan plan;
  plan.Sizes = FixRunSizes(options.Size, options.CustomWidth, options.CustomHeight, options.Resize);
  plan.Caption =
      BuildCaptionText(options.DateCaption, options.DatePattern, options.Caption, options.CaptionText, today);
  return WithTicksOf(plan, options);
}

TRunPlan WithTicksOf(TRunPlan plan, const TRunOptions& options) {
  plan.Backup = options.Backup;
  plan.Resize = options.Resize;
  plan.Stamp = options.DateCaption || options.Caption;
  return plan;
}

namespace {

// Keeps the picture's old content reachable after a replacement renamed a new file over
// its name: the open descriptor holds the old inode, so nothing is copied unless the
// step is abandoned.
class TOldContent {
public:
  explicit TOldContent(const std::string& path) : FFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

  bool Held() const { return FFd.Valid(); }
  std::vector<unsigned char> Bytes() const { return ReadFileBytes("/proc/self/fd/" + std::to_string(FFd.Get())); }

private:
  TFileDescriptor FFd;
};

}  // namespace

TFileOutcome ProcessFile(const TRunPlan& plan, const std::string& path, TPictureHolder& probe,
                         TFileStepHooks& hooks) {
  if (!IsJpegEntry(path)) return TFileOutcome::Skipped;
  std::optional<TOldContent> old;
  if ((plan.Resize || plan.Stamp) && hooks.MayAbandon()) old.emplace(path);
  bool changed = false;
  // Asked after each part: an abandoned file ends with the content it had.
  auto abandoned = [&] {
    if (!old || !old->Held() || !hooks.Abandon()) return false;
    if (changed) {
      const std::vector<unsigned char> bytes = old->Bytes();
      ReplaceFileContents(path, bytes.data(), bytes.size());
    }
    return true;
  };
  if (plan.Backup) {
    CopyFileReplacing(path, BackupPath(path));
    if (abandoned()) return TFileOutcome::Abandoned;
  }
  if (plan.Resize) {
    hooks.RunOperation([&] { ResizeImage(probe, path, plan.Sizes.Width, plan.Sizes.Height); });
    changed = true;
    hooks.Resized();
    if (abandoned()) return TFileOutcome::Abandoned;
  }
  if (plan.Stamp) {
    hooks.RunOperation([&] { AddCaption(path, plan.Caption, plan.Sizes.FontSize); });
    changed = true;
    if (abandoned()) return TFileOutcome::Abandoned;
  }
  return TFileOutcome::Done;
}
