// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Ctrl-C and SIGTERM for a program that works on several threads: the signals are
// taken by a thread of their own (sigwait), so the handlers below run as ordinary code
// and may take locks. The first asks to stop, the second to stop at once; a third ends
// the process on the spot.

#include <atomic>
#include <functional>
#include <thread>

class TInterrupts {
public:
  // Blocks SIGINT and SIGTERM in the calling thread and so in every thread it starts
  // afterwards: make this before the workers.
  TInterrupts(std::function<void()> onFirst, std::function<void()> onSecond);
  ~TInterrupts();
  TInterrupts(const TInterrupts&) = delete;
  TInterrupts& operator=(const TInterrupts&) = delete;

  int Count() const { return FCount; }

private:
  void Watch();

  std::function<void()> FOnFirst, FOnSecond;
  std::atomic<int> FCount{0};
  std::atomic<bool> FDone{false};
  std::thread FWatcher;
};
