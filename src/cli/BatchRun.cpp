// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BatchRun.h"

#include <sched.h>

#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "Backups.h"
#include "FileList.h"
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
  TWorkerHooks(TScheduler& scheduler, const std::atomic<bool>& abort) : FScheduler(scheduler), FAbort(abort) {}
  void RunOperation(const std::function<void()>& operation) override { FScheduler.RunOperation(operation); }
  bool Abandon() override { return FAbort; }

private:
  TScheduler& FScheduler;
  const std::atomic<bool>& FAbort;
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

std::string DryRunText(const TRunPlan& plan, const std::string& path) {
  if (!IsJpegEntry(path)) return path + ": " + _("skipped (no existing .jpg or jpeg file)");
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (plan.Backup) {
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
  if (plan.Stamp) add(Format(_("stamp \"%s\" at %d pt"), plan.Caption.c_str(), plan.Sizes.FontSize));
  return path + ": " + (text.empty() ? _("nothing to do") : text);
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

unsigned UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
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
    plan.Fit = line.Fit;
    plan.NoEnlarge = line.NoEnlarge;
    plan.Filter = line.Filter;
    for (const std::string& list : line.FileLists) {
      std::vector<std::string> listed = ReadEntryList(list, line.NulSeparated);
      entries.insert(entries.end(), listed.begin(), listed.end());
    }
  } catch (const Exception& e) {
    Usage(err, e.Message());
    return ExitUsage;
  }

  if (line.DryRun) {
    for (const std::string& path : entries) {
      std::fprintf(out, "%s\n", (line.Restore ? RestoreText(path) : DryRunText(plan, path)).c_str());
    }
    std::fflush(out);
    return ExitAllDone;
  }
  if (line.Restore) return RunRestore(entries, err, errIsTerminal, line.Quiet);

  std::vector<std::vector<std::string>> keys;
  keys.reserve(entries.size());
  for (const std::string& path : entries) keys.push_back(SameFileKeys(path, plan.Backup));
  // A file starts when what its operations will ask the memory check for fits.
  const TImageJob job = ImageJobOf(plan);
  TScheduler scheduler(
      OrderingDependencies(keys),
      [&](size_t i) { return job.Resize || job.Caption ? RewritePeakMemory(entries[i], job) : 0; }, AvailableMemory);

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

  auto work = [&] {
    TWorkerHooks hooks(scheduler, abort);
    size_t index = 0;
    while (scheduler.Next(index)) {
      const std::string& path = entries[index];
      try {
        switch (ProcessFile(plan, path, nullptr, hooks)) {
          case TFileOutcome::Done: progress.Done(); break;
          case TFileOutcome::Skipped: progress.Skipped(); break;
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
  progress.Finish(interrupted, scheduler.NotStarted());
  if (interrupted) return ExitInterrupted;
  return progress.Counts().Failed > 0 ? ExitSomeFailed : ExitAllDone;
}
