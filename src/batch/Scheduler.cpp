// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Scheduler.h"

#include <sched.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <thread>

#include "BatchRules.h"
#include "FileUtils.h"
#include "SysUtils.h"

namespace {

std::string FileKey(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // Not there (yet): an earlier entry's backup may make it, under this name.
  const std::string folder = ExtractFilePath(path);
  char resolved[PATH_MAX];
  const std::string canonical = realpath(folder.empty() ? "." : folder.c_str(), resolved) ? resolved : folder;
  return "name " + canonical + "/" + ExtractFileName(path);
}

}  // namespace

std::vector<std::string> SameFileKeys(const std::string& path, bool withBackup) {
  std::vector<std::string> keys = {FileKey(path)};
  if (withBackup) keys.push_back(FileKey(BackupPath(path)));
  return keys;
}

std::vector<std::vector<size_t>> OrderingDependencies(const std::vector<std::vector<std::string>>& keys) {
  std::vector<std::vector<size_t>> dependencies;
  dependencies.reserve(keys.size());
  TOrdering ordering;
  for (const std::vector<std::string>& entryKeys : keys) dependencies.push_back(ordering.Add(entryKeys));
  return dependencies;
}

std::vector<size_t> TOrdering::Add(const std::vector<std::string>& keys) {
  const size_t i = FCount++;
  std::vector<size_t> dependencies;
  for (const std::string& key : keys) {
    const auto [it, added] = FLastWith.try_emplace(key, i);
    if (added) continue;
    if (it->second != i) dependencies.push_back(it->second);
    it->second = i;
  }
  return dependencies;
}

unsigned UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

TScheduler::TScheduler(std::vector<std::vector<size_t>> dependencies, std::function<uint64_t(size_t)> need,
                       std::function<uint64_t()> available)
    : FDependants(dependencies.size()),
      FWaitingFor(dependencies.size()),
      FClaimed(dependencies.size(), false),
      FMeasuring(dependencies.size(), false),
      FNeed(dependencies.size(), UINT64_MAX),
      FFinished(dependencies.size(), false),
      FNeedOf(std::move(need)),
      FAvailable(std::move(available)) {
  for (size_t i = 0; i < dependencies.size(); ++i) {
    FWaitingFor[i] = dependencies[i].size();
    for (size_t earlier : dependencies[i]) FDependants[earlier].push_back(i);
    if (dependencies[i].empty()) FReady.insert(i);
  }
}

TScheduler::TScheduler(std::function<uint64_t(size_t)> need, std::function<uint64_t()> available)
    : FNeedOf(std::move(need)), FAvailable(std::move(available)) {
  FClosed = false;
}

size_t TScheduler::Add(const std::vector<size_t>& dependencies) {
  const std::lock_guard lock(FLock);
  const size_t index = FNeed.size();
  FDependants.emplace_back();
  FClaimed.push_back(false);
  FMeasuring.push_back(false);
  FNeed.push_back(UINT64_MAX);
  size_t waiting = 0;
  for (size_t earlier : dependencies) {
    // One that has finished holds nothing back.
    if (FFinished[earlier]) continue;
    FDependants[earlier].push_back(index);
    ++waiting;
  }
  FWaitingFor.push_back(waiting);
  FFinished.push_back(false);
  if (waiting == 0) FReady.insert(index);
  Changed();
  return index;
}

void TScheduler::Close() {
  const std::lock_guard lock(FLock);
  FClosed = true;
  Changed();
}

void TScheduler::Changed() {
  ++FChanges;
  FChanged.notify_all();
}

// The lock is held only to read and change the bookkeeping: a file's need (a header
// read, a caption measured) and the memory available are worked out without it, and
// what was decided on them is judged afresh when anything changed meanwhile.
bool TScheduler::Next(size_t& index) {
  std::unique_lock lock(FLock);
  for (;;) {
    if (FStopped || (FClosed && FStarted == FNeed.size())) return false;
    const uint64_t changes = FChanges;
    if (FReady.empty() || FAloneWaiting > 0 || FAloneRunning) {
      FChanged.wait(lock);
      continue;
    }
    const size_t candidate = *FReady.begin();
    if (FNeed[candidate] == UINT64_MAX) {
      if (FMeasuring[candidate]) {
        FChanged.wait(lock);  // another worker asks for it
        continue;
      }
      FMeasuring[candidate] = true;
      uint64_t need = 0;
      lock.unlock();
      try {
        need = FNeedOf(candidate);
      } catch (...) {
        // An entry whose need cannot be had starts as one that needs nothing: its own
        // step meets the same fault and reports it for that file, and the run goes on.
        need = 0;
      }
      lock.lock();
      FMeasuring[candidate] = false;
      // Claimed meanwhile: it reserves nothing.
      if (!FClaimed[candidate]) FNeed[candidate] = need;
      Changed();
      continue;
    }
    if (FInFlight > 0) {
      lock.unlock();
      const uint64_t available = FAvailable();
      lock.lock();
      if (FChanges != changes) continue;
      // The files in flight may not have taken their memory yet: count them as if they had.
      if (FReserved + FNeed[candidate] > available) {
        FChanged.wait(lock, [&] { return FChanges != changes; });
        continue;
      }
    }
    index = candidate;
    break;
  }
  FReady.erase(FReady.begin());
  FReserved += FNeed[index];
  ++FStarted;
  ++FInFlight;
  Changed();
  return true;
}

bool TScheduler::Claim(size_t index) {
  const std::lock_guard lock(FLock);
  if (FClaimed[index]) return false;
  if (FReady.erase(index) == 0) {
    // Ready and gone: a worker has it. Still waiting: it never enters the ready set.
    if (FWaitingFor[index] == 0) return false;
  }
  FClaimed[index] = true;
  // Counted in flight, so that the memory net sees it, but it reserves nothing.
  FNeed[index] = 0;
  ++FStarted;
  ++FInFlight;
  Changed();
  return true;
}

void TScheduler::Finished(size_t index) {
  const std::lock_guard lock(FLock);
  FFinished[index] = true;
  --FInFlight;
  FReserved -= FNeed[index];
  for (size_t later : FDependants[index]) {
    if (--FWaitingFor[later] == 0 && !FClaimed[later]) FReady.insert(later);
  }
  Changed();
}

void TScheduler::Stop() {
  const std::lock_guard lock(FLock);
  FStopped = true;
  Changed();
}

bool TScheduler::Stopped() const {
  const std::lock_guard lock(FLock);
  return FStopped;
}

size_t TScheduler::NotStarted() const {
  const std::lock_guard lock(FLock);
  return FNeed.size() - FStarted;
}

void TScheduler::RunOperation(const std::function<void()>& operation) {
  bool crowded = false;
  {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FAloneWaiting == 0 && !FAloneRunning; });
    ++FOperations;
    crowded = FInFlight > 1;
  }
  try {
    operation();
  } catch (const EOutOfMemory&) {
    const bool crowdedAtEnd = EndOperation();
    if (!crowded && !crowdedAtEnd) throw;
    RunAlone(operation);
    return;
  } catch (...) {
    EndOperation();
    throw;
  }
  EndOperation();
}

bool TScheduler::EndOperation() {
  bool crowded = false;
  {
    const std::lock_guard lock(FLock);
    --FOperations;
    crowded = FInFlight > 1;
  }
  FChanged.notify_all();
  return crowded;
}

void TScheduler::RunAlone(const std::function<void()>& operation) {
  {
    std::unique_lock lock(FLock);
    ++FAloneWaiting;
    Changed();
    FChanged.wait(lock, [&] { return FOperations == 0 && !FAloneRunning; });
    --FAloneWaiting;
    FAloneRunning = true;
  }
  struct TAloneEnd {
    TScheduler& Scheduler;
    ~TAloneEnd() {
      const std::lock_guard lock(Scheduler.FLock);
      Scheduler.FAloneRunning = false;
      Scheduler.Changed();
    }
  } end{*this};
  operation();
}
