// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// When the message pump should next ask the window system for events. Asking costs a
// poll system call and the dispatcher's bookkeeping (a few microseconds), and a run
// pumps 100000 times per file; so a pass asks only when the last ask that found nothing
// was at least an interval ago, and otherwise returns at once. A pacer thread raises the flag when the
// interval is over: testing it is one atomic load, and an idle program has no thread
// waking up (the thread sleeps until the next ask).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TPumpPacer {
public:
  explicit TPumpPacer(std::chrono::microseconds interval);
  // Stops the thread at once, also in the middle of an interval.
  ~TPumpPacer();
  TPumpPacer(const TPumpPacer&) = delete;
  TPumpPacer& operator=(const TPumpPacer&) = delete;

  // True when an ask is due: none yet, or the last began at least the interval ago.
  bool Due() const { return FState.load(std::memory_order_relaxed) == Idle; }
  // An ask found nothing: Due is false until the interval has passed. Called when Due.
  void AskFoundNothing();

private:
  enum : int { Idle, Armed, Stopping };
  void Pace();

  const std::chrono::microseconds FInterval;
  std::atomic<int> FState{Idle};
  std::mutex FMutex;  // guards the changes of FState that the thread waits for
  std::condition_variable FWake;
  std::thread FThread;  // started by the first ask
};
