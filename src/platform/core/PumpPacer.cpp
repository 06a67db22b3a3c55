// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PumpPacer.h"

// An ask that finds nothing arms a flag, and one thread, started by the first such ask, clears it
// when the interval is over.
TPumpPacer::TPumpPacer(std::chrono::microseconds interval) : FInterval(interval) {}

TPumpPacer::~TPumpPacer() {
  if (!FThread.joinable()) return;
  {
    const std::lock_guard lock(FMutex);
    FState.store(Stopping);
  }
  FWake.notify_one();
  FThread.join();
}

void TPumpPacer::AskFoundNothing() {
  {
    const std::lock_guard lock(FMutex);
    FState.store(Armed);
  }
  if (FThread.joinable()) {
    FWake.notify_one();
  } else {
    FThread = std::thread([this] { Pace(); });
  }
}

void TPumpPacer::Pace() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FState.load() != Idle; });
    if (FWake.wait_for(lock, FInterval, [this] { return FState.load() == Stopping; })) return;
    // The lock is held again here and the state was not Stopping, so this cannot overwrite a stop.
    FState.store(Idle);
  }
}
