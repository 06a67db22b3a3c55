#include "Interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>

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
  FDone = true;
  FWatcher.join();
}

void TInterrupts::Watch() {
  const sigset_t set = WatchedSignals();
  // A short wait, so that the destructor's flag is seen without a signal of our own.
  const timespec pause{0, 100'000'000};
  while (!FDone) {
    if (sigtimedwait(&set, nullptr, &pause) < 0) continue;
    const int count = ++FCount;
    if (count == 1) FOnFirst();
    if (count == 2) FOnSecond();
    // Whoever asks a third time wants the process gone whatever it leaves.
    if (count >= 3) _exit(130);
  }
}
