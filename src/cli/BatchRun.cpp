// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BatchRun.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "Backups.h"
#include "CaptionNotes.h"
#include "FileList.h"
#include "ForeignPicture.h"
#include "ImageOps.h"
#include "IniFiles.h"
#include "JsonReport.h"
#include "MemoryBudget.h"
#include "Interrupts.h"
#include "Notifications.h"
#include "Progress.h"
#include "Scheduler.h"
#include "SysUtils.h"
#include "Thumbnails.h"
#include "Translations.h"
#include "TreeEntries.h"

namespace {

// The worker's part of the step: operations go through the scheduler's memory net, and
// a second interruption abandons a file before its picture is replaced.
class TWorkerHooks : public TFileStepHooks {
public:
  TWorkerHooks(TScheduler& scheduler, const std::atomic<bool>& abort, TCaptionNotes& notes,
               std::atomic<size_t>& firstOfSeveral)
      : FScheduler(scheduler), FAbort(abort), FNotes(notes), FFirstOfSeveral(firstOfSeveral) {}
  void RunOperation(const std::function<void()>& operation) override { FScheduler.RunOperation(operation); }
  bool Abandon() override { return FAbort; }
  void Made(bool fieldMissing, TLosslessFallback fallback) override { FNotes.Made(Path, fieldMissing, fallback); }
  void Converted(int images) override {
    if (images > 1) ++FFirstOfSeveral;
  }

  std::string Path;  // of the file under way

private:
  TScheduler& FScheduler;
  const std::atomic<bool>& FAbort;
  TCaptionNotes& FNotes;
  std::atomic<size_t>& FFirstOfSeveral;  // conversions of the first of several pictures
};

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return ShownErrorText(e.Message());
  } catch (const std::bad_alloc&) {
    return ShownErrorText(_(SOutOfMemory));
  } catch (const std::exception& e) {
    return ShownErrorText(e.what());
  }
}

void Usage(FILE* err, const std::string& message) { std::fprintf(err, "quorvel-batch: %s\n", message.c_str()); }

// The folder that holds a file, "." for a bare name.
std::string ResultFolder(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  return folder.empty() ? "." : folder;
}

}  // namespace

// Whether a skipped entry is a picture that --convert would take.
static bool ConvertibleSkipped(const TRunPlan& plan, const std::string& path) {
  if (plan.Batch.Convert || HasJpegSuffix(path) || !FileExists(path)) return false;
  return SniffPictureFile(path) != TPictureFormat::Unknown;
}

std::string DryRunText(const TRunPlan& plan, const std::string& path, const std::string& earlier) {
  const bool convert = IsConversionEntry(plan, path);
  if (!convert && !IsJpegEntry(path)) {
    if (ConvertibleSkipped(plan, path)) {
      return path + ": " + Format(_("skipped (a %s picture: --convert takes it)"),
                                  PictureFormatName(SniffPictureFile(path)));
    }
    return path + ": " + _("skipped (no existing .jpg or jpeg file)");
  }
  if (!earlier.empty()) return path + ": " + Format(_("fails: %s"), SameResultText(plan, path, earlier).c_str());
  std::string caption;
  TForeignHeader header;
  try {
    CheckResultPath(plan, path);
    if (!convert) CheckJpegContent(plan, path);
    if (convert) header = ReadForeignHeader(ReadFileBytes(path), path);
    if (plan.Stamp) caption = CaptionOf(plan, path);
  } catch (const Exception& e) {
    return path + ": " + Format(_("fails: %s"), e.Message().c_str());
  }
  std::string text;
  auto add = [&](const std::string& part) {
    if (!part.empty()) text += (text.empty() ? "" : ", ") + part;
  };

  if (convert) {
    add(Format(_("convert the %s picture"), PictureFormatName(header.Format)));
    if (header.Images > 1) add(Format(_("only the first of its %d pictures"), header.Images));
  }
  if (plan.Backup && !convert) {
    const TBackupStep step = PlanBackup(path);
    if (step.Unchanged) {
      add(Format(_("%s already holds it"), BackupPath(path).c_str()));
    } else if (!step.KeptAs.empty()) {
      add(Format(_("keep the earlier backup as %s"), step.KeptAs.c_str()));
      add(Format(_("back up to %s"), BackupPath(path).c_str()));
    } else {
      add(Format(_("back up to %s"), BackupPath(path).c_str()));
    }
  }
  if (plan.Resize) {
    add(Format(plan.Fit ? _("fit in %d x %d") : _("resize to %d x %d"), plan.Sizes.Width, plan.Sizes.Height));
    if (plan.NoEnlarge) add(_("not enlarged"));
    if (plan.Filter == TResizeFilter::Smooth) add(_("smooth filter"));
  }
  if (plan.Stamp) add(Format(_("stamp \"%s\" at %d pt"), caption.c_str(), plan.Sizes.FontSize));
  if (plan.Stamp) add(CaptionStyleDryRunText(plan.Batch.CaptionStyle));
  if (plan.Stamp && plan.Batch.Lossless) add(LosslessDryRunText(plan, path));
  const bool writes = !text.empty() || !plan.Batch.OutputDir.empty();
  if (writes && plan.Batch.KeepMetadata) {
    add(plan.Batch.KeepGps ? _("keep the metadata") : _("keep the metadata but the GPS location"));
  }
  if ((writes && !plan.Batch.OutputDir.empty()) || (convert && !text.empty())) {
    add(Format(_("write to %s"), ResultPath(plan, path).c_str()));
  }
  return path + ": " + (text.empty() ? _("nothing to do") : text);
}

std::string SameResultText(const TRunPlan& plan, const std::string& path, const std::string& earlier) {
  return Format(_("File \"%s\" is the result of \"%s\" in this run; nothing written"),
                ResultPath(plan, path).c_str(), earlier.c_str());
}

std::string RestoreText(const std::string& path) {
  try {
    const TRestoreStep step = PlanRestore(path);
    std::string text = path + ": " + Format(_("restore from %s"), step.From.c_str());
    if (!step.Next.empty()) text += ", " + Format(_("then %s becomes %s"), step.Next.c_str(), step.From.c_str());
    return text;
  } catch (const Exception& e) {
    return path + ": " + e.Message();
  }
}

namespace {

// The entries of a run, filled by the collection while workers read them: a deque keeps
// every entry where it is while more are appended.
class TEntryFeed {
public:
  size_t Push(TEntry entry) {
    const std::lock_guard lock(FLock);
    FEntries.push_back(std::move(entry));
    return FEntries.size() - 1;
  }
  const TEntry& At(size_t index) const {
    const std::lock_guard lock(FLock);
    return FEntries[index];
  }

private:
  mutable std::mutex FLock;
  std::deque<TEntry> FEntries;
};

// The clock of one entry's report.
int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// What the run does around each entry's step; shared by the workers.
struct TEntryRun {
  const TCommandLine& Line;
  const TRunPlan& Plan;
  TProgress& Progress;
  TJsonReport* Json;
  TMirrorFolders& Mirror;
  const TThumbnailCache& Thumbnails;
  TCaptionNotes& Notes;
  std::atomic<size_t>& Convertible;  // skipped pictures that --convert would take

  void Run(const TEntry& entry, TFileStepHooks& hooks) const;
};

void TEntryRun::Run(const TEntry& entry, TFileStepHooks& hooks) const {
  const auto start = std::chrono::steady_clock::now();
  TEntryReport report;
  report.Input = entry.Path;
  const std::string& path = entry.Path;
  if (entry.Folder) {
    report.Text = entry.Failed ? ShownErrorText(entry.Problem) : entry.Problem;
    if (entry.Failed) {
      report.Outcome = TEntryReport::TOutcome::Failed;
      Progress.Failed(path, report.Text);
    } else {
      report.Outcome = TEntryReport::TOutcome::Skipped;
      Progress.Note(path + ": " + entry.Problem);
      Progress.Skipped();
    }
    if (Json) Json->Write(report);
    return;
  }
  const TRunPlan plan = EntryPlan(Plan, entry);
  const std::string result = ResultPath(plan, path);
  if (Json) MeasurePicture(path, report.WidthBefore, report.HeightBefore, report.BytesBefore);
  try {
    if (!entry.Earlier.empty()) throw EFCreateError(SameResultText(plan, path, entry.Earlier));
    // Elsewhere, a copy is written even when nothing is made.
    const bool convert = IsConversionEntry(plan, path);
    const bool writes = plan.Resize || plan.Stamp || !plan.Batch.OutputDir.empty() || convert;
    if (writes && (convert || IsJpegEntry(path))) {
      Mirror.Make(entry);
      // Each folder beside the files is made at its first file's turn: one that cannot
      // be made fails its own files only.
      if (plan.Batch.OutputBeside) CreateFolders(ResultFolder(result));
    }
    switch (ProcessFile(plan, path, nullptr, hooks)) {
      case TFileOutcome::Done:
        if (writes) {
          if (entry.Times) utimensat(AT_FDCWD, result.c_str(), entry.Times->data(), 0);
          Thumbnails.Forget(result);
        }
        report.Output = result;
        if (plan.Backup && plan.Batch.OutputDir.empty() && !convert) report.Backup = BackupPath(path);
        if (Json) MeasurePicture(result, report.WidthAfter, report.HeightAfter, report.BytesAfter);
        Progress.Done();
        break;
      case TFileOutcome::Skipped:
        report.Outcome = TEntryReport::TOutcome::Skipped;
        report.Text = _("no existing .jpg or jpeg file");
        if (ConvertibleSkipped(plan, path)) ++Convertible;
        Progress.Skipped();
        break;
      case TFileOutcome::Abandoned:
        report.Outcome = TEntryReport::TOutcome::Skipped;
        report.Text = _("interrupted; left as it was");
        Progress.Abandoned();
        break;
    }
  } catch (...) {
    report.Outcome = TEntryReport::TOutcome::Failed;
    report.Text = ErrorText(std::current_exception());
    Notes.Failed(plan, path);
    Progress.Failed(path, report.Text);
  }
  report.Milliseconds = MillisecondsSince(start);
  if (Json) Json->Write(report);
}

// One line of --dry-run for the entry, or its object with --json.
void PrintDryRun(const TCommandLine& line, const TRunPlan& plan, const TEntry& entry, FILE* out) {
  TEntryReport report;
  report.Input = entry.Path;
  std::string text;
  if (entry.Folder) {
    report.Outcome = entry.Failed ? TEntryReport::TOutcome::Failed : TEntryReport::TOutcome::Skipped;
    report.Text = entry.Failed ? ShownErrorText(entry.Problem) : entry.Problem;
    text = entry.Path + ": " + (entry.Failed ? Format(_("fails: %s"), report.Text.c_str())
                                             : Format(_("skipped (%s)"), entry.Problem.c_str()));
  } else if (line.Restore) {
    text = RestoreText(entry.Path);
  } else {
    const TRunPlan entryPlan = EntryPlan(plan, entry);
    text = DryRunText(entryPlan, entry.Path, entry.Earlier);
    report.Outcome = TEntryReport::TOutcome::Planned;
    report.Text = text.substr(entry.Path.size() + 2);
    try {
      if (!IsJpegEntry(entry.Path)) {
        report.Outcome = TEntryReport::TOutcome::Skipped;
        report.Text = _("no existing .jpg or jpeg file");
      } else if (!entry.Earlier.empty()) {
        throw EFCreateError(SameResultText(entryPlan, entry.Path, entry.Earlier));
      } else {
        CheckResultPath(entryPlan, entry.Path);
        if (entryPlan.Stamp) CaptionOf(entryPlan, entry.Path);
        report.Output = ResultPath(entryPlan, entry.Path);
        if (entryPlan.Backup && entryPlan.Batch.OutputDir.empty()) report.Backup = BackupPath(entry.Path);
      }
    } catch (const Exception& e) {
      report.Outcome = TEntryReport::TOutcome::Failed;
      report.Text = e.Message();
    }
  }
  if (line.Json && !line.Restore) {
    std::fprintf(out, "%s\n", JsonLine(report).c_str());
  } else {
    std::fprintf(out, "%s\n", text.c_str());
  }
}

// --restore: one file after the other, in list order (a file listed twice goes back two
// runs); a file without a backup fails and stays as it is, but a file a folder walk
// found without one is skipped: most of a tree was never backed up.
int RunRestore(const std::vector<TEntry>& entries, FILE* out, FILE* err, bool errIsTerminal, bool quiet, bool json,
               bool notify) {
  TProgress progress(err, entries.size(), errIsTerminal, quiet);
  std::optional<TJsonReport> report;
  if (json) report.emplace(out);
  const TThumbnailCache thumbnails;
  std::atomic<bool> stop{false};
  std::optional<TInterrupts> interrupts;
  interrupts.emplace([&] { stop = true; }, [&] { stop = true; });
  // After the signals are blocked: the bus's threads must not take them either.
  std::optional<TNotifications> notifications;
  if (notify) {
    notifications.emplace(entries.size(), err, quiet);
    progress.SetListener(&*notifications);
  }
  size_t started = 0;
  for (const TEntry& entry : entries) {
    if (stop) break;
    ++started;
    const auto start = std::chrono::steady_clock::now();
    const std::string& path = entry.Path;
    TEntryReport line;
    line.Input = path;
    try {
      if (entry.Folder) {
        line.Text = entry.Problem;
        if (entry.Failed) throw EFOpenError(entry.Problem);
        line.Outcome = TEntryReport::TOutcome::Skipped;
        progress.Note(path + ": " + entry.Problem);
        progress.Skipped();
      } else if (entry.Walked && !FileExists(BackupPath(path))) {
        line.Outcome = TEntryReport::TOutcome::Skipped;
        line.Text = _("no backup");
        progress.Skipped();
      } else {
        if (report) MeasurePicture(path, line.WidthBefore, line.HeightBefore, line.BytesBefore);
        const TRestoreStep step = RestoreFromBackup(path);
        thumbnails.Forget(path);
        line.Output = path;
        line.Backup = step.From;
        if (report) MeasurePicture(path, line.WidthAfter, line.HeightAfter, line.BytesAfter);
        progress.Done();
      }
    } catch (...) {
      line.Outcome = TEntryReport::TOutcome::Failed;
      line.Text = ErrorText(std::current_exception());
      progress.Failed(path, line.Text);
    }
    line.Milliseconds = MillisecondsSince(start);
    if (report) report->Write(line);
  }
  const bool interrupted = interrupts->Count() > 0;
  interrupts.reset();
  progress.Finish(interrupted, entries.size() - started);
  if (notifications) {
    notifications->Finish(progress.Counts(), interrupted, entries.size() - started,
                          entries.empty() ? "" : ResultFolder(entries.front().Path));
  }
  if (interrupted) return ExitInterrupted;
  return progress.Counts().Failed > 0 ? ExitSomeFailed : ExitAllDone;
}

}  // namespace

int RunBatch(const TCommandLine& line, FILE* out, FILE* err, bool errIsTerminal) {
  const TRunOptions saved = line.UseSettings ? ReadRunOptions(TIniFile(SettingsFileName)) : TRunOptions{};
  TRunPlan plan;
  std::vector<std::string> entries = line.Files;
  try {
    // Like the window: a bad custom size stops the run before any file is touched. A
    // restore makes no picture, so the options play no part in it.
    if (!line.Restore) plan = FixRunPlan(ApplyOverrides(saved, line.Overrides), LocalToday(), line.ScreenDpi);
    plan.Batch = line.Batch;
    // The sources are only read: a saved backup tick has nothing to keep.
    if (!plan.Batch.OutputDir.empty()) plan.Backup = false;
    plan.Fit = line.Fit;
    plan.NoEnlarge = line.NoEnlarge;
    plan.Filter = line.Filter;
    for (const std::string& list : line.FileLists) {
      std::vector<std::string> listed = ReadEntryList(list, line.NulSeparated);
      entries.insert(entries.end(), listed.begin(), listed.end());
    }
    if (!line.DryRun && !plan.Batch.OutputDir.empty() && !plan.Batch.OutputBeside) CreateFolders(plan.Batch.OutputDir);
  } catch (const Exception& e) {
    Usage(err, e.Message());
    return ExitUsage;
  }
  const TCollectOptions collect{line.Recursive, line.FollowLinks};

  if (line.DryRun || line.Restore) {
    std::vector<TEntry> collected;
    TEntryCollector collector(plan, collect, [&](TEntry entry) {
      if (line.DryRun) {
        PrintDryRun(line, plan, entry, out);
      } else {
        collected.push_back(std::move(entry));
      }
      return true;
    });
    collector.Collect(entries);
    if (line.DryRun) {
      std::fflush(out);
      return ExitAllDone;
    }
    return RunRestore(collected, out, err, errIsTerminal, line.Quiet, line.Json, line.Notify);
  }

  // A file starts when what its operations will ask the memory check for fits.
  const TImageJob job = ImageJobOf(plan);
  TEntryFeed feed;
  TScheduler scheduler(
      [&](size_t i) {
        const TEntry& entry = feed.At(i);
        if (entry.Folder) return uint64_t{0};
        TImageJob entryJob = job;
        entryJob.Convert = IsConversionEntry(plan, entry.Path);
        return EntryNeed(entry.Path, entryJob);
      },
      AvailableMemory);

  // Without a walk, each given entry is one entry of the run; a walk counts as it finds.
  TProgress progress(err, line.Recursive ? 0 : entries.size(), errIsTerminal, line.Quiet);
  std::optional<TJsonReport> json;
  if (line.Json) json.emplace(out);
  TMirrorFolders mirror;
  const TThumbnailCache thumbnails;
  TCaptionNotes notes(progress);
  std::atomic<size_t> convertible{0}, firstOfSeveral{0};
  const TEntryRun entryRun{line, plan, progress, json ? &*json : nullptr, mirror, thumbnails, notes, convertible};
  std::atomic<bool> abort{false};
  std::optional<TInterrupts> interrupts;
  interrupts.emplace(
      [&] {
        scheduler.Stop();
        progress.Note(_("interrupted: finishing the files under way (again to stop at once)"));
      },
      [&] {
        abort = true;
        scheduler.Stop();
      });
  // After the signals are blocked: the bus's threads must not take them either.
  std::optional<TNotifications> notifications;
  if (line.Notify) {
    notifications.emplace(entries.size(), err, line.Quiet);
    progress.SetListener(&*notifications);
  }

  auto work = [&] {
    TWorkerHooks hooks(scheduler, abort, notes, firstOfSeveral);
    size_t index = 0;
    while (scheduler.Next(index)) {
      const TEntry& entry = feed.At(index);
      hooks.Path = entry.Path;
      entryRun.Run(entry, hooks);
      scheduler.Finished(index);
    }
  };
  // A walk's entries are not known yet: as many workers as processors.
  const size_t most = line.Recursive ? SIZE_MAX : entries.size();
  const size_t jobs = std::max<size_t>(1, std::min<size_t>(line.Jobs ? line.Jobs : UsableProcessors(), most));
  std::vector<std::thread> workers;
  try {
    for (size_t i = 0; i < jobs; ++i) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // The system gave fewer threads than asked: fewer workers do the same work.
  }

  // The workers start on the first entries while the rest are collected.
  TOrdering ordering;
  TEntryCollector collector(plan, collect, [&](TEntry entry) {
    if (scheduler.Stopped()) return false;
    std::vector<std::string> keys;
    if (!entry.Folder) {
      keys = SameFileKeys(entry.Path, plan.Backup);
      // A result may land on another entry's picture through a link.
      const std::string result = ResultPath(EntryPlan(plan, entry), entry.Path);
      if (result != entry.Path) keys.push_back(SameFileKeys(result, false).front());
    }
    struct stat times;
    // Taken before any worker reads the file (its header is read to weigh its memory).
    if (line.KeepTime && !entry.Folder && stat(entry.Path.c_str(), &times) == 0) {
      entry.Times = {times.st_atim, times.st_mtim};
    }
    feed.Push(std::move(entry));
    if (line.Recursive) progress.AddTotal(1);
    scheduler.Add(ordering.Add(keys));
    return true;
  });
  collector.Collect(entries);
  scheduler.Close();
  if (workers.empty()) work();
  for (std::thread& worker : workers) worker.join();
  mirror.Finish();

  // Signals from here on stay blocked and pending: the run is over.
  const bool interrupted = interrupts->Count() > 0;
  interrupts.reset();
  notes.Summary();
  if (convertible > 0) {
    progress.Note(Format(_("%zu skipped entries are pictures of other formats: --convert takes them"),
                         convertible.load()));
  }
  if (const size_t several = firstOfSeveral.load()) {
    progress.Note(Format(_("%zu converted files held several pictures (a sequence, burst, animation or pages): "
                           "only the first or primary one was written"),
                         several));
  }
  progress.Finish(interrupted, scheduler.NotStarted());
  if (notifications) {
    const auto first = std::find_if(entries.begin(), entries.end(), IsJpegEntry);
    notifications->Finish(progress.Counts(), interrupted, scheduler.NotStarted(),
                          first == entries.end() ? "" : ResultFolder(ResultPath(plan, *first)));
  }
  if (interrupted) return ExitInterrupted;
  return progress.Counts().Failed > 0 ? ExitSomeFailed : ExitAllDone;
}
