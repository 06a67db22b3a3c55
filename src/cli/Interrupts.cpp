// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Interrupts.h"

#include <signal.h>
#include <unistd.h>


namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

TInterrupts::TInterrupts(std::function<void()> onFirst, std::function<void()> onSecond)
    : FOnFirst(std::move(onFirst)), FOnSecond(std::move(onSecond)) {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  FWatcher = std::thread([this] { Watch(); });
}

TInterrupts::~TInterrupts() {
  // A signal aimed at the watcher itself wakes it; with the flag set it only ends.
  FDone = true;
  pthread_kill(FWatcher.native_handle(), SIGTERM);
  FWatcher.join();
}

void TInterrupts::Watch() {
  const sigset_t set = WatchedSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (FDone) return;
    const int count = ++FCount;
    if (count == 1) FOnFirst();
    if (count == 2) FOnSecond();
    // Whoever asks a third time wants the process gone whatever it leaves.
    if (count >= 3) _exit(130);
  }
}
