// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Scheduler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>

#include "BatchRules.h"
#include "FileUtils.h"
#include "SysUtils.h"

namespace {

// Decides when each file of a run may start, so that entries touching the same file go in order
// and files worked on together fit in memory. SameFileKeys and OrderingDependencies turn paths
// into a list of earlier entries to wait for, and PeakMemoryEstimate gives a file's need from its
// header. Workers loop over Next and Finished, which share the counts under FLock and wake each
// other through FChanged. An operation that runs out of memory beside other files is repeated
// alone by RunOperation.
std::string FileKey(const std::string& path) {
  struct stat st;
  // Device and inode are the same for hard links and symbolic links to one file, so its different
  // names share a key. The "inode " and "name " prefixes keep the two kinds of key apart.
  if (stat(path.c_str(), &st) == 0) return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // Not there (yet): an earlier entry's backup may make it, under this name.
  const std::string folder = ExtractFilePath(path);
  char resolved[PATH_MAX];
  // If the folder cannot be resolved, its path is used as written.
  const std::string canonical = realpath(folder.empty() ? "." : folder.c_str(), resolved) ? resolved : folder;
  return "name " + canonical + "/" + ExtractFileName(path);
}

// Reads count bytes at offset; false at the end of the file or on an error.
bool ReadAt(int fd, unsigned char* into, size_t count, off_t offset) {
  // pread may give fewer bytes than asked for, so the rest is read from where it stopped.
  while (count > 0) {
    const ssize_t got = pread(fd, into, count, offset);
    if (got <= 0) return false;
    into += got;
    count -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

struct TFrameHeader {
  uint64_t Width = 0, Height = 0, Components = 0;
  bool MultiScan = false;
};

// Walks the markers up to the first start-of-frame, skipping segments by their length.
bool ReadFrameHeader(int fd, TFrameHeader& frame) {
  unsigned char head[4];
  if (!ReadAt(fd, head, 2, 0) || head[0] != 0xFF || head[1] != 0xD8) return false;
  off_t at = 2;
  // The bound also counts fill bytes, so a damaged file cannot keep the walk going without end.
  for (int segments = 0; segments < 4096; ++segments) {
    if (!ReadAt(fd, head, 4, at)) return false;
    if (head[0] != 0xFF) return false;
    if (head[1] == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const unsigned marker = head[1];
    const unsigned length = head[2] << 8 | head[3];
    // C4, C8 and CC lie inside the range but do not start a frame in the JPEG standard.
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      unsigned char sof[6];
      if (!ReadAt(fd, sof, 6, at + 4)) return false;
      // sof[0] is the sample precision; height comes before width, both big-endian.
      frame.Height = sof[1] << 8 | sof[2];
      frame.Width = sof[3] << 8 | sof[4];
      frame.Components = sof[5];
      frame.MultiScan = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      return true;
    }
    // The length includes its own two bytes but not the marker's two: a segment at 2 with length
    // 16 is followed by one at 20.
    at += 2 + length;
  }
  return false;
}

}  // namespace

std::vector<std::string> SameFileKeys(const std::string& path, bool withBackup) {
  std::vector<std::string> keys = {FileKey(path)};
  if (withBackup) keys.push_back(FileKey(BackupPath(path)));
  return keys;
}

// Each key remembers the latest entry that had it, so entries sharing a file form a chain. If
// entries 0, 2 and 3 share a key, 2 waits for 0 and 3 waits for 2. Dependencies point to earlier
// indexes, which rules out a cycle.
std::vector<std::vector<size_t>> OrderingDependencies(const std::vector<std::vector<std::string>>& keys) {
  std::vector<std::vector<size_t>> dependencies(keys.size());
  std::map<std::string, size_t> lastWith;
  for (size_t i = 0; i < keys.size(); ++i) {
    for (const std::string& key : keys[i]) {
      const auto [it, added] = lastWith.try_emplace(key, i);
      if (added) continue;
      // An entry may hold the same key twice and must not wait for itself. Two keys shared with
      // one earlier entry list it twice; the scheduler counts and releases it twice, so that
      // balances.
      if (it->second != i) dependencies[i].push_back(it->second);
      it->second = i;
    }
  }
  return dependencies;
}

uint64_t PeakMemoryEstimate(const std::string& path, int32_t targetWidth, int32_t targetHeight) {
  const TFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return 0;
  struct stat st;
  const uint64_t fileBytes = fstat(fd.Get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  TFrameHeader frame;
  // Without a readable frame header the file's size is all there is to go by.
  if (!ReadFrameHeader(fd.Get(), frame)) return 2 * fileBytes;
  const uint64_t pixels = frame.Width * frame.Height;
  // A 4000 x 3000 colour picture of 5,000,000 bytes needs 36,000,000 + 10,000,000; several scans
  // add 72,000,000, giving 118,000,000 bytes.
  uint64_t need = pixels * (frame.Components == 1 ? 1 : 3) + 2 * fileBytes;
  if (frame.MultiScan) need += pixels * frame.Components * 2;  // 128-byte blocks of 64 samples
  if (targetWidth > 0 && targetHeight > 0) need += static_cast<uint64_t>(targetWidth) * targetHeight * 3;
  return need;
}

TScheduler::TScheduler(std::vector<std::vector<size_t>> dependencies, std::function<uint64_t(size_t)> need,
                       std::function<uint64_t()> available)
    : FDependants(dependencies.size()),
      FWaitingFor(dependencies.size()),
      FNeed(dependencies.size(), UINT64_MAX),
      FNeedOf(std::move(need)),
      FAvailable(std::move(available)) {
  for (size_t i = 0; i < dependencies.size(); ++i) {
    FWaitingFor[i] = dependencies[i].size();
    for (size_t earlier : dependencies[i]) FDependants[earlier].push_back(i);
    if (dependencies[i].empty()) FReady.insert(i);
  }
}

bool TScheduler::MayStart(size_t index) {
  if (FAloneWaiting > 0 || FAloneRunning) return false;
  // UINT64_MAX marks a need not yet measured. It is measured when the entry is first considered,
  // with FLock held, and kept so that Finished gives back the amount Next reserved.
  if (FNeed[index] == UINT64_MAX) FNeed[index] = FNeedOf(index);
  // With nothing in flight the entry starts whatever its need, or a file larger than the free
  // memory would hold up the run for good.
  if (FInFlight == 0) return true;
  // The files in flight may not have taken their memory yet: count them as if they had.
  const uint64_t available = FAvailable();
  return FReserved + FNeed[index] <= available;
}

bool TScheduler::Next(size_t& index) {
  std::unique_lock lock(FLock);
  for (;;) {
    if (FStopped || FStarted == FNeed.size()) return false;
    // Just the first ready entry is tried: if it does not fit, the worker waits rather than
    // letting a smaller one overtake it.
    if (!FReady.empty() && MayStart(*FReady.begin())) break;
    FChanged.wait(lock);
  }
  index = *FReady.begin();
  FReady.erase(FReady.begin());
  FReserved += FNeed[index];
  ++FStarted;
  ++FInFlight;
  return true;
}

// Call it once for each index Next gave, also when the work failed: otherwise its memory stays
// reserved and the entries behind it are not released.
void TScheduler::Finished(size_t index) {
  {
    const std::lock_guard lock(FLock);
    --FInFlight;
    FReserved -= FNeed[index];
    for (size_t later : FDependants[index]) {
      if (--FWaitingFor[later] == 0) FReady.insert(later);
    }
  }
  FChanged.notify_all();
}

// Work already started goes on; waiting workers wake and Next gives them false.
void TScheduler::Stop() {
  {
    const std::lock_guard lock(FLock);
    FStopped = true;
  }
  FChanged.notify_all();
}

bool TScheduler::Stopped() const {
  const std::lock_guard lock(FLock);
  return FStopped;
}

size_t TScheduler::NotStarted() const {
  const std::lock_guard lock(FLock);
  return FNeed.size() - FStarted;
}

// The operation may be called twice, so it must be able to start over after EOutOfMemory. It must
// not call RunOperation itself: when run alone, the inner call would wait for FAloneRunning to
// clear, which happens after the outer one returns.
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
    // If no other file was in flight at the start or the end, a second try would have no more
    // memory, so the error goes to the caller.
    if (!crowded && !crowdedAtEnd) throw;
    // The operation's own count is already taken back by EndOperation; RunAlone waits for
    // FOperations to reach 0 and would otherwise wait for itself.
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
    // Raised before the wait: from here no new operation or file starts, so those running drain
    // away. Others waiting to run alone keep the count above 0 and take their turns one by one.
    ++FAloneWaiting;
    FChanged.wait(lock, [&] { return FOperations == 0 && !FAloneRunning; });
    --FAloneWaiting;
    FAloneRunning = true;
  }
  // A destructor clears the flag, so a throwing operation does not leave the other workers
  // blocked.
  struct TAloneEnd {
    TScheduler& Scheduler;
    ~TAloneEnd() {
      {
        const std::lock_guard lock(Scheduler.FLock);
        Scheduler.FAloneRunning = false;
      }
      Scheduler.FChanged.notify_all();
    }
  } end{*this};
  operation();
}
