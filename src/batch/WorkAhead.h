// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window's run on every processor, with the behaviour of one file after the other:
// workers make the pictures of the entries after the current one in memory, on the
// run's scheduler (its memory admission and memory net), with the plan in force when
// each starts; the caller's thread takes each entry at its turn, in list order, and
// does its backup and its one replace then. Work made with another image job than the
// one in force at the turn, for another path, or from a file that has changed since it
// was read, is dropped and the step is done afresh at the turn. Workers only read: no
// file is written out of order or ahead of its turn.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileStep.h"
#include "ImageOps.h"
#include "Scheduler.h"

class TWorkAhead {
public:
  // What admission asks: the memory an entry's work needs, and what the system can
  // still hand out. Null members take RewritePeakMemory and AvailableMemory.
  struct TMemory {
    std::function<uint64_t(const std::string& path, const TImageJob& job)> Need;
    std::function<uint64_t()> Available;
  };

  // Starts making the entries' pictures with plan on workers threads (0: one per usable
  // processor), never more than depth entries made and not yet taken (0: twice the
  // workers).
  TWorkAhead(std::vector<std::string> entries, const TRunPlan& plan, unsigned workers = 0, size_t depth = 0,
             TMemory memory = {});
  // Starts nothing more, waits for the work under way and drops every picture made.
  ~TWorkAhead();
  TWorkAhead(const TWorkAhead&) = delete;
  TWorkAhead& operator=(const TWorkAhead&) = delete;

  // Entry index's turn, for the entry now at path, with plan in force: does what
  // ProcessFile(plan, path, probe, hooks) does, with the picture made ahead where it is
  // still right (the probe then takes the picture the work read). Entries from here on
  // that have not started are made with plan. Called in list order, each
  // index once, from one thread; raises what the step raises.
  TFileOutcome Process(size_t index, const std::string& path, const TRunPlan& plan, TPictureHolder* probe,
                       TFileStepHooks& hooks);

  // Blocks until entry index is made ahead, or will not be (taken at its turn, or the
  // workers stopped). For tests that need work made before they act.
  void WaitMade(size_t index);
  // Entries whose picture was made ahead and then dropped at their turn.
  size_t Redone() const;
  // The most entries made ahead, or under way, at one time before their turn.
  size_t MostAhead() const;

private:
  enum class TState { Waiting, Making, Made, AtTurn };
  struct TEntry {
    TState State = TState::Waiting;
    std::unique_ptr<TMadePicture> Made;  // null: nothing to make, or its making failed
  };

  void Plan();
  void Work();
  void Make(size_t index);
  TRunPlan CurrentPlan() const;

  const std::vector<std::string> FEntries;
  const size_t FDepth;
  TMemory FMemory;
  // A leaf lock: nothing else is locked while it is held (the scheduler's admission
  // asks for the plan from the workers' threads).
  mutable std::mutex FPlanLock;
  TRunPlan FPlan;  // the plan of the latest turn, for the entries that start now
  std::unique_ptr<TScheduler> FScheduler;

  mutable std::mutex FLock;  // taken before the scheduler's, never after
  std::condition_variable FChanged;
  std::vector<TEntry> FState;
  size_t FSlots = 0;  // entries a worker is taking or took, whose turn has not come
  size_t FAhead = 0;  // of those, the ones being made or made
  size_t FMostAhead = 0;
  size_t FRedone = 0;
  bool FStopping = false;
  size_t FPlanned = 0;  // entries handed to the scheduler so far
  bool FPlanDone = false;
  std::thread FPlanner;
  std::vector<std::thread> FWorkers;
};
