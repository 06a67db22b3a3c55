// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileStep.h"

#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

#include "Backups.h"
#include "JPEGImage.h"
#include "CaptionFields.h"
#include "FileUtils.h"
#include "SafeWrite.h"
#include "ForeignPicture.h"
#include "Metadata.h"
#include "Translations.h"

namespace {

// Writes the result to its own file; the picture it was made from must still be as read.
void WriteResultFile(const std::string& path, const std::string& target, const TRewrittenPicture& result,
                     bool overwrite) {
  RefuseEmptyPicture(result.Bytes.get(), target);
  if (CurrentFileIdentity(path) != result.Source) RaiseFileChanged(path);
  const TFolder folder = TFolder::Holding(target);
  TSafeWriteOptions options;
  options.Mode = overwrite ? TPublish::Replace : TPublish::NoReplace;
  SafeWrite(folder, ExtractFileName(target), result.Bytes->data(), result.Bytes->size(), options);
}

}  // namespace

TRunPlan FixRunPlan(const TRunOptions& options, const TDate& today, int dotsPerInch) {
  TRunPlan plan;
  plan.Sizes = FixRunSizes(options.Size, options.CustomWidth, options.CustomHeight, options.Resize);
  plan.CaptionParts = {options.DateCaption, options.DatePattern, options.Caption, options.CaptionText};
  plan.Caption = plan.CaptionParts.Text(today);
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
  job.ResizeQuality = plan.Batch.ResizeQuality;
  job.CaptionQuality = plan.Batch.CaptionQuality;
  job.KeepMetadata = plan.Batch.KeepMetadata;
  job.KeepGps = plan.Batch.KeepGps;
  job.Elsewhere = !plan.Batch.OutputDir.empty();
  job.Style = plan.Batch.CaptionStyle;
  job.Lossless = plan.Batch.Lossless;
  job.LosslessAlign = plan.Batch.LosslessAlign;
  job.Sampling = plan.Batch.Sampling;
  job.ConvertQuality = plan.Batch.ConvertQuality;
  return job;
}

uint64_t EntryNeed(const std::string& path, const TImageJob& job) {
  if (!(job.Resize || job.Caption || job.Elsewhere || job.Convert) || !(job.Convert || IsJpegEntry(path))) return 0;
  try {
    return RewritePeakMemory(path, job);
  } catch (...) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? 2 * static_cast<uint64_t>(st.st_size) : 0;
  }
}

bool HasConvertibleEnding(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ending = LowerCaseAscii(name.substr(dot + 1));
  for (const char* known : {"heic", "heif", "hif", "avif", "webp", "png", "tif", "tiff"}) {
    if (ending == known) return true;
  }
  return false;
}


bool IsConversionEntry(const TRunPlan& plan, const std::string& path) {
  if (!plan.Batch.Convert || HasJpegSuffix(path) || !FileExists(path)) return false;
  return HasConvertibleEnding(path) || SniffPictureFile(path) != TPictureFormat::Unknown ||
         access(path.c_str(), R_OK) != 0;
}

void CheckJpegContent(const TRunPlan& plan, const std::string& path) {
  if (!plan.Batch.Convert) return;
  const TPictureFormat format = SniffPictureFile(path);
  if (format == TPictureFormat::Unknown || format == TPictureFormat::JPEG) return;
  throw EInvalidGraphic(Format(_("File \"%s\" is a %s picture, not a JPEG; renamed to its own format's ending, --convert "
                                 "would convert it"),
                               path.c_str(), PictureFormatName(format)));
}

std::string ResultPath(const TRunPlan& plan, const std::string& path) {
  std::string folder = plan.Batch.OutputDir;
  if (plan.Batch.Convert && !HasJpegSuffix(path)) {
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    const std::string converted = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".jpg";
    if (folder.empty()) return path.substr(0, path.size() - name.size()) + converted;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return (folder == "/" ? folder : folder + "/") + converted;
  }
  if (folder.empty()) return path;
  if (plan.Batch.OutputBeside) folder = ExtractFilePath(path) + folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return (folder == "/" ? folder : folder + "/") + ExtractFileName(path);
}

void CheckResultPath(const TRunPlan& plan, const std::string& path) {
  if (plan.Batch.OutputDir.empty() && !IsConversionEntry(plan, path)) return;
  const std::string target = ResultPath(plan, path);
  struct stat there;
  if (lstat(target.c_str(), &there) != 0) return;
  struct stat source, followed;
  if (stat(path.c_str(), &source) == 0 && stat(target.c_str(), &followed) == 0 &&
      source.st_dev == followed.st_dev && source.st_ino == followed.st_ino) {
    throw EFCreateError(Format(_("File \"%s\" is the picture itself; it is only read"), target.c_str()));
  }
  if (!plan.Batch.Overwrite) {
    throw EFCreateError(Format(_("File \"%s\" exists already; --overwrite replaces it"), target.c_str()));
  }
}

namespace {

std::string CaptionWithDateOf(const TRunPlan& plan, const std::string& path) {
  if (!plan.Batch.DateFromTaken || !plan.CaptionParts.DateCaption) return plan.Caption;
  // A converted picture's metadata may lie where only its own reader finds it.
  const std::string taken = IsConversionEntry(plan, path)
                                ? ReadDateTakenOf(MetadataSourceOf(ReadFileBytes(path), path), path)
                                : ReadDateTaken(path);
  if (taken.empty()) throw EInvalidGraphic(Format(_("No date taken in \"%s\""), path.c_str()));
  TDate date;
  if (!ParseExifDate(taken, date)) {
    throw EInvalidGraphic(
        Format(_("The date taken in \"%s\" is not a date: \"%s\""), path.c_str(), taken.c_str()));
  }
  return plan.CaptionParts.Text(date);
}

// The file name without its ending.
std::string NameOf(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string CaptionOf(const TRunPlan& plan, const std::string& path, bool* fieldMissing) {
  const std::string text = CaptionWithDateOf(plan, path);
  if (!plan.Batch.CaptionFields) return text;
  TFieldValues values;
  values.Name = NameOf(path);
  // Without a date pattern of its own, {taken} reads as the window's first one does.
  values.DatePattern = plan.CaptionParts.DatePattern.empty() ? "MM/DD/YY" : plan.CaptionParts.DatePattern;
  // Only a caption that names a field of the photo's data reads it.
  if (NeedsPhotoFacts(text)) values.Facts = ReadPhotoFacts(path);
  bool missing = false;
  std::string expanded = ExpandCaptionFields(text, values, missing);
  if (fieldMissing) *fieldMissing = missing;
  // A field left empty at either end leaves no blank there.
  const size_t first = expanded.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return expanded.substr(first, expanded.find_last_not_of(' ') - first + 1);
}

namespace {

// What the image operations do to the file at path under plan: its own caption text
// where the caption shows the day it was taken.
TImageJob FileJobOf(const TRunPlan& plan, const std::string& path, bool* fieldMissing = nullptr) {
  TImageJob job = ImageJobOf(plan);
  if (plan.Stamp) job.Text = CaptionOf(plan, path, fieldMissing);
  return job;
}

}  // namespace

TMadePicture MakeAhead(const TRunPlan& plan, const std::string& path, TFileStepHooks& hooks) {
  TMadePicture made;
  made.Job = FileJobOf(plan, path);
  made.Before = CurrentFileIdentity(path);
  if (made.Job.Resize) made.Probe = std::make_unique<TPictureHolder>(0, 0);
  hooks.RunOperation([&] { made.Result = RewritePicture(made.Probe.get(), path, made.Job, &made.Before); });
  return made;
}

TFileOutcome ProcessFile(const TRunPlan& plan, const std::string& path, TPictureHolder* probe,
                         TFileStepHooks& hooks, TMadePicture* made) {
  const bool convert = IsConversionEntry(plan, path);
  if (!convert && !IsJpegEntry(path)) return TFileOutcome::Skipped;
  if (!convert) CheckJpegContent(plan, path);
  // Taken before the backup reads the picture: the change check spans the whole step.
  const TFileIdentity before = CurrentFileIdentity(path);
  const bool inPlace = plan.Batch.OutputDir.empty() && !convert;
  // Every write of the step happens in this folder as it is now: one renamed or
  // swapped for a link meanwhile cannot send the picture or its backup elsewhere.
  const TFolder folder = TFolder::Holding(path);
  if (!folder.Valid()) RaiseOpenError(path, folder.Error());
  const std::string name = ExtractFileName(path);
  CheckResultPath(plan, path);
  // Before the backup: a photo without its date is left wholly alone.
  bool fieldMissing = false;
  TImageJob job = FileJobOf(plan, path, &fieldMissing);
  job.Convert = convert;
  // Made from this very file, unchanged since, under the same job: the bytes it would
  // make now.
  const bool takeMade = made && made->Job == job && made->Before.Valid && made->Before == before;
  if (plan.Backup && inPlace) {
    MakeBackup(folder, name);
    if (hooks.Abandon()) return TFileOutcome::Abandoned;
  }
  // In place, nothing to make; elsewhere, the copy is made under the metadata rules.
  if (!plan.Resize && !plan.Stamp && inPlace) return TFileOutcome::Done;
  TRewrittenPicture result;
  if (takeMade) {
    made->Used = true;
    result = std::move(made->Result);
    if (probe && made->Probe) *probe = std::move(*made->Probe);
  } else {
    hooks.RunOperation([&] { result = RewritePicture(probe, path, job, &before); });
  }
  if (plan.Resize && !convert) hooks.Resized();
  hooks.Made(fieldMissing, result.Fallback);
  if (convert) hooks.Converted(result.Images);
  // The one replace: stopped before it, the picture stays wholly old; after it, it is
  // wholly new.
  if (hooks.Abandon()) return TFileOutcome::Abandoned;
  if (inPlace) {
    WriteRewrittenPicture(folder, name, result);
  } else {
    WriteResultFile(path, ResultPath(plan, path), result, plan.Batch.Overwrite);
  }
  return TFileOutcome::Done;
}
