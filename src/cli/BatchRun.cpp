// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BatchRun.h"

#include <atomic>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "Backups.h"
#include "FileList.h"
#include "ForeignPicture.h"
#include "ImageOps.h"
#include "IniFiles.h"
#include "MemoryBudget.h"
#include "Interrupts.h"
#include "Progress.h"
#include "Scheduler.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

// The worker's part of the step: operations go through the scheduler's memory net, and
// a second interruption abandons a file before its picture is replaced.
class TWorkerHooks : public TFileStepHooks {
public:
  TWorkerHooks(TScheduler& scheduler, const std::atomic<bool>& abort, std::atomic<size_t>& firstOfSeveral)
      : FScheduler(scheduler), FAbort(abort), FFirstOfSeveral(firstOfSeveral) {}
  void RunOperation(const std::function<void()>& operation) override { FScheduler.RunOperation(operation); }
  bool Abandon() override { return FAbort; }
  void Converted(int images) override {
    if (images > 1) ++FFirstOfSeveral;
  }

private:
  TScheduler& FScheduler;
  const std::atomic<bool>& FAbort;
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
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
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
  if (!text.empty() && plan.Batch.KeepMetadata) {
    add(plan.Batch.KeepGps ? _("keep the metadata") : _("keep the metadata but the GPS location"));
  }
  if (!text.empty() && (convert || !plan.Batch.OutputDir.empty())) {
    add(Format(_("write to %s"), ResultPath(plan, path).c_str()));
  }
  return path + ": " + (text.empty() ? _("nothing to do") : text);
}

std::vector<std::string> EarlierSameResult(const TRunPlan& plan, const std::vector<std::string>& entries) {
  std::vector<std::string> earlier(entries.size());
  if (plan.Batch.OutputDir.empty() && !plan.Batch.Convert) return earlier;
  // By result path: the first entry, and whether it writes in place.
  std::map<std::string, std::pair<size_t, bool>> first;
  for (size_t i = 0; i < entries.size(); ++i) {
    const bool convert = IsConversionEntry(plan, entries[i]);
    if (!convert && !IsJpegEntry(entries[i])) continue;
    const bool inPlace = !convert && plan.Batch.OutputDir.empty();
    const auto [it, added] = first.try_emplace(ResultPath(plan, entries[i]), i, inPlace);
    // A picture listed twice in place is rewritten twice, as without --convert.
    if (!added && !(inPlace && it->second.second)) earlier[i] = entries[it->second.first];
  }
  return earlier;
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

// --restore: one file after the other, in list order (a file listed twice goes back two
// runs); a file without a backup fails and stays as it is.
int RunRestore(const std::vector<std::string>& entries, FILE* err, bool errIsTerminal, bool quiet) {
  TProgress progress(err, entries.size(), errIsTerminal, quiet);
  std::atomic<bool> stop{false};
  std::optional<TInterrupts> interrupts;
  interrupts.emplace([&] { stop = true; }, [&] { stop = true; });
  size_t started = 0;
  for (const std::string& path : entries) {
    if (stop) break;
    ++started;
    try {
      RestoreFromBackup(path);
      progress.Done();
    } catch (...) {
      progress.Failed(path, ErrorText(std::current_exception()));
    }
  }
  const bool interrupted = interrupts->Count() > 0;
  interrupts.reset();
  progress.Finish(interrupted, entries.size() - started);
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
    if (!line.DryRun && !plan.Batch.OutputDir.empty()) CreateFolders(plan.Batch.OutputDir);
  } catch (const Exception& e) {
    Usage(err, e.Message());
    return ExitUsage;
  }
  const std::vector<std::string> earlier = EarlierSameResult(plan, entries);

  if (line.DryRun) {
    for (size_t i = 0; i < entries.size(); ++i) {
      std::fprintf(out, "%s\n",
                   (line.Restore ? RestoreText(entries[i]) : DryRunText(plan, entries[i], earlier[i])).c_str());
    }
    std::fflush(out);
    return ExitAllDone;
  }
  if (line.Restore) return RunRestore(entries, err, errIsTerminal, line.Quiet);

  std::vector<std::vector<std::string>> keys;
  keys.reserve(entries.size());
  for (const std::string& path : entries) {
    keys.push_back(SameFileKeys(path, plan.Backup));
    // A result may land on another entry's picture through a link.
    if (!plan.Batch.OutputDir.empty() || ResultPath(plan, path) != path) {
      keys.back().push_back(SameFileKeys(ResultPath(plan, path), false).front());
    }
  }
  // A file starts when what its operations will ask the memory check for fits.
  const TImageJob job = ImageJobOf(plan);
  TScheduler scheduler(
      OrderingDependencies(keys),
      [&](size_t i) {
        TImageJob entryJob = job;
        entryJob.Convert = IsConversionEntry(plan, entries[i]);
        return entryJob.Resize || entryJob.Caption || entryJob.Convert ? RewritePeakMemory(entries[i], entryJob) : 0;
      },
      AvailableMemory);

  TProgress progress(err, entries.size(), errIsTerminal, line.Quiet);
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

  std::atomic<size_t> convertible{0}, firstOfSeveral{0};
  auto work = [&] {
    TWorkerHooks hooks(scheduler, abort, firstOfSeveral);
    size_t index = 0;
    while (scheduler.Next(index)) {
      const std::string& path = entries[index];
      try {
        if (!earlier[index].empty()) throw EFCreateError(SameResultText(plan, path, earlier[index]));
        switch (ProcessFile(plan, path, nullptr, hooks)) {
          case TFileOutcome::Done: progress.Done(); break;
          case TFileOutcome::Skipped:
            if (ConvertibleSkipped(plan, path)) ++convertible;
            progress.Skipped();
            break;
          case TFileOutcome::Abandoned: progress.Abandoned(); break;
        }
      } catch (...) {
        progress.Failed(path, ErrorText(std::current_exception()));
      }
      scheduler.Finished(index);
    }
  };
  const size_t jobs = std::max<size_t>(1, std::min<size_t>(line.Jobs ? line.Jobs : UsableProcessors(), entries.size()));
  std::vector<std::thread> workers;
  try {
    for (size_t i = 0; i < jobs; ++i) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // The system gave fewer threads than asked: fewer workers do the same work.
    if (workers.empty()) work();
  }
  for (std::thread& worker : workers) worker.join();

  // Signals from here on stay blocked and pending: the run is over.
  const bool interrupted = interrupts->Count() > 0;
  interrupts.reset();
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
  if (interrupted) return ExitInterrupted;
  return progress.Counts().Failed > 0 ? ExitSomeFailed : ExitAllDone;
}
