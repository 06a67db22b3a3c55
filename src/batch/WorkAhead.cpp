// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WorkAhead.h"

#include <algorithm>
#include <system_error>

#include "BatchRules.h"
#include "MemoryBudget.h"

namespace {

// The step's operations through the scheduler's memory net, the rest as the caller's
// hooks (none for a worker) have it.
class TNetHooks : public TFileStepHooks {
public:
  TNetHooks(TScheduler& scheduler, TFileStepHooks* caller) : FScheduler(scheduler), FCaller(caller) {}
  void RunOperation(const std::function<void()>& operation) override {
    FScheduler.RunOperation([&] { FCaller ? FCaller->RunOperation(operation) : operation(); });
  }
  void Resized() override {
    if (FCaller) FCaller->Resized();
  }
  bool Abandon() override { return FCaller && FCaller->Abandon(); }

private:
  TScheduler& FScheduler;
  TFileStepHooks* FCaller;
};

bool HasImageWork(const TImageJob& job) { return job.Resize || job.Caption; }

}  // namespace

TWorkAhead::TWorkAhead(std::vector<std::string> entries, const TRunPlan& plan, unsigned workers, size_t depth,
                       TMemory memory)
    : FEntries(std::move(entries)),
      FDepth(depth ? depth : 2 * std::max(1u, workers ? workers : UsableProcessors())),
      FMemory(std::move(memory)),
      FPlan(plan),
      FState(FEntries.size()) {
  if (!FMemory.Need) FMemory.Need = EntryNeed;
  if (!FMemory.Available) FMemory.Available = AvailableMemory;
  FScheduler = std::make_unique<TScheduler>(
      [this](size_t i) {
        const TImageJob job = ImageJobOf(CurrentPlan());
        return HasImageWork(job) && IsJpegEntry(FEntries[i]) ? FMemory.Need(FEntries[i], job) : 0;
      },
      [this] { return FMemory.Available(); });

  const size_t count = std::min<size_t>(workers ? workers : UsableProcessors(), FEntries.size());
  try {
    // Each entry's files are looked up (a status and a real path each) on a thread of
    // their own, so that a long list costs the window's thread nothing.
    FPlanner = std::thread([this] { Plan(); });
  } catch (const std::system_error&) {
    Plan();
  }
  try {
    for (size_t i = 0; i < count; ++i) FWorkers.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The system gave fewer threads than asked: fewer workers, or every entry made at
    // its turn.
  }
}

TWorkAhead::~TWorkAhead() {
  {
    const std::lock_guard lock(FLock);
    FStopping = true;
  }
  FChanged.notify_all();
  if (FPlanner.joinable()) FPlanner.join();
  FScheduler->Stop();
  for (std::thread& worker : FWorkers) worker.join();
}

void TWorkAhead::Plan() {
  // Entries that share a file, or whose backup is another's picture, are made in list
  // order, each after the earlier one's turn; with a backup, whatever the plan says
  // now, since a tick may turn it on later.
  TOrdering ordering;
  for (const std::string& path : FEntries) {
    {
      const std::lock_guard lock(FLock);
      if (FStopping) break;
    }
    FScheduler->Add(ordering.Add(SameFileKeys(path, true)));
    {
      const std::lock_guard lock(FLock);
      ++FPlanned;
    }
    FChanged.notify_all();
  }
  FScheduler->Close();
  {
    const std::lock_guard lock(FLock);
    FPlanDone = true;
  }
  FChanged.notify_all();
}

TRunPlan TWorkAhead::CurrentPlan() const {
  const std::lock_guard lock(FPlanLock);
  return FPlan;
}

void TWorkAhead::Work() {
  for (;;) {
    {
      std::unique_lock lock(FLock);
      FChanged.wait(lock, [&] { return FStopping || FSlots < FDepth; });
      if (FStopping) return;
      ++FSlots;
    }
    size_t index = 0;
    if (!FScheduler->Next(index)) {
      {
        const std::lock_guard lock(FLock);
        --FSlots;
      }
      FChanged.notify_all();
      return;
    }
    Make(index);
  }
}

void TWorkAhead::Make(size_t index) {
  const TRunPlan plan = CurrentPlan();
  const std::string& path = FEntries[index];
  {
    const std::lock_guard lock(FLock);
    FState[index].State = TState::Making;
    FMostAhead = std::max(FMostAhead, ++FAhead);
  }
  std::unique_ptr<TMadePicture> made;
  if (HasImageWork(ImageJobOf(plan)) && IsJpegEntry(path)) {
    try {
      TNetHooks hooks(*FScheduler, nullptr);
      made = std::make_unique<TMadePicture>(MakeAhead(plan, path, hooks));
    } catch (...) {
      // Made again at its turn, where its error, if it comes again, is the file's.
      made.reset();
    }
  }
  {
    const std::lock_guard lock(FLock);
    FState[index].Made = std::move(made);
    FState[index].State = TState::Made;
  }
  FChanged.notify_all();
}

TFileOutcome TWorkAhead::Process(size_t index, const std::string& path, const TRunPlan& plan, TPictureHolder* probe,
                                 TFileStepHooks& hooks) {
  {
    const std::lock_guard lock(FPlanLock);
    FPlan = plan;
  }
  bool byWorker = false;
  std::unique_ptr<TMadePicture> made;
  {
    std::unique_lock lock(FLock);
    // The turn of an entry not yet known to the scheduler waits for its look-up alone.
    FChanged.wait(lock, [&] { return FPlanned > index || FPlanDone; });
    TEntry& entry = FState[index];
    if (entry.State == TState::Waiting && FScheduler->Claim(index)) {
      // No worker has it: the turn does it, as a run one file after the other would.
    } else {
      byWorker = true;
      FChanged.wait(lock, [&] { return entry.State == TState::Made; });
      made = std::move(entry.Made);
    }
    entry.State = TState::AtTurn;
  }
  // Whatever the step does, its turn ends here: the picture made is freed, the entry's
  // memory and its place among the entries made ahead are given back.
  struct TTurnEnd {
    TWorkAhead& Ahead;
    size_t Index;
    bool ByWorker;
    std::unique_ptr<TMadePicture>& Made;
    ~TTurnEnd() {
      Made.reset();
      if (ByWorker) {
        const std::lock_guard lock(Ahead.FLock);
        --Ahead.FSlots;
        --Ahead.FAhead;
      }
      Ahead.FScheduler->Finished(Index);
      Ahead.FChanged.notify_all();
    }
  } end{*this, index, byWorker, made};

  // Made for the entry that stood here when the run began; a drop may have changed it.
  TMadePicture* forThisPath = made && path == FEntries[index] ? made.get() : nullptr;
  TNetHooks stepHooks(*FScheduler, &hooks);
  const TFileOutcome outcome = ProcessFile(plan, path, probe, stepHooks, forThisPath);
  if (made && !made->Used) {
    const std::lock_guard lock(FLock);
    ++FRedone;
  }
  return outcome;
}

void TWorkAhead::WaitMade(size_t index) {
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [&] {
    return FStopping || FState[index].State == TState::Made || FState[index].State == TState::AtTurn ||
           FWorkers.empty();
  });
}

size_t TWorkAhead::Redone() const {
  const std::lock_guard lock(FLock);
  return FRedone;
}

size_t TWorkAhead::MostAhead() const {
  const std::lock_guard lock(FLock);
  return FMostAhead;
}
