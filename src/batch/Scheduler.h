// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Which entry a worker takes next, for quorvel-batch's workers and for the window's
// work made ahead of its turn. Entries that touch the same file run in list order
// and never at once, so any number of workers gives the bytes of a run one entry after
// the other; a file starts only when the memory available fits it beside the files in
// flight; an image operation that fails for memory while others run is run again alone.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// What an entry touches: its picture and its backup path, each as the file's device
// and inode (links followed) where it exists, else as its canonical folder and name, so
// that another name or a link of the same file gives the same key.
std::vector<std::string> SameFileKeys(const std::string& path, bool withBackup);

// For each entry, the earlier entries it must wait for: per key, the last earlier entry
// with that key.
std::vector<std::vector<size_t>> OrderingDependencies(const std::vector<std::vector<std::string>>& keys);

// The same, one entry at a time, for entries that arrive while the run goes on.
class TOrdering {
public:
  // The earlier entries that the next entry, with these keys, must wait for.
  std::vector<size_t> Add(const std::vector<std::string>& keys);

private:
  std::map<std::string, size_t> FLastWith;
  size_t FCount = 0;
};

// The processors this program may run on.
unsigned UsableProcessors();

class TScheduler {
public:
  // need(i) is the memory entry i needs (asked once, when it is next to start; one that
  // raises counts as 0);
  // available() what the system can still hand out. Both are called without the
  // scheduler's lock, from the workers' threads, possibly two at once.
  TScheduler(std::vector<std::vector<size_t>> dependencies, std::function<uint64_t(size_t)> need,
             std::function<uint64_t()> available);
  // A scheduler whose entries come later, through Add, until Close: a folder walk feeds
  // it, so the first file starts while the walk goes on.
  TScheduler(std::function<uint64_t(size_t)> need, std::function<uint64_t()> available);

  // Appends an entry that waits for the given earlier ones; gives its index.
  size_t Add(const std::vector<size_t>& dependencies);
  // No entry comes after those added: Next ends once they have all started.
  void Close();

  // Blocks until an entry may start, and gives the first in list order whose earlier
  // entries sharing a file have finished. False once every entry has started and no more
  // can come, or after Stop.
  bool Next(size_t& index);
  // Starts the entry now, whatever memory it needs, when no worker has started it: true
  // when the caller has it (and calls Finished for it), false when it was started
  // before. For a caller that would otherwise wait for a worker to take it.
  bool Claim(size_t index);
  // The entry's work is over, done or failed.
  void Finished(size_t index);
  // Starts no further entry; entries under way go on.
  void Stop();
  bool Stopped() const;
  // Entries never started.
  size_t NotStarted() const;

  // Runs one image operation of an entry under way. When it fails for memory while
  // another file is in flight, it is run again once it can run alone (a failed
  // operation leaves its file as it was, so running it again is safe).
  void RunOperation(const std::function<void()>& operation);

private:
  // Counts a change of the bookkeeping and wakes the waiters; called under FLock.
  void Changed();
  // Ends an operation; true when another file is in flight.
  bool EndOperation();
  // Runs the operation once no other operation runs, starting none meanwhile.
  void RunAlone(const std::function<void()>& operation);

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::vector<size_t>> FDependants;
  std::vector<size_t> FWaitingFor;
  std::set<size_t> FReady;
  std::vector<bool> FClaimed;  // started by Claim before it was ready
  std::vector<bool> FMeasuring;  // its need is being asked for, outside the lock
  std::vector<uint64_t> FNeed;  // UINT64_MAX until asked
  std::vector<bool> FFinished;
  std::function<uint64_t(size_t)> FNeedOf;
  std::function<uint64_t()> FAvailable;
  size_t FStarted = 0;
  size_t FInFlight = 0;
  uint64_t FReserved = 0;
  bool FStopped = false;
  bool FClosed = true;
  // Grows with every change that can alter what Next decides, so that a decision taken
  // on figures read outside the lock is taken afresh when the bookkeeping moved meanwhile.
  uint64_t FChanges = 0;
  // The memory net: operations running, and whether one waits to run, or runs, alone.
  int FOperations = 0;
  int FAloneWaiting = 0;
  bool FAloneRunning = false;
};
