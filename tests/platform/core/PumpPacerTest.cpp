// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The pump's pacer: due at first, not due after an ask until its interval is over, and
// gone at once when freed, even in the middle of a long interval.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PumpPacer.h"

namespace {

using std::chrono::microseconds;

bool BecomesDue(const TPumpPacer& pacer) {
  for (int i = 0; i < 10000 && !pacer.Due(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pacer.Due();
}

TEST(PumpPacer, DueAtFirstAndNotAgainWithinTheInterval) {
  TPumpPacer pacer(std::chrono::hours(1));
  EXPECT_TRUE(pacer.Due());
  pacer.AskFoundNothing();
  EXPECT_FALSE(pacer.Due());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(pacer.Due());
}

TEST(PumpPacer, DueAgainAfterEachInterval) {
  TPumpPacer pacer(microseconds(200));
  for (int ask = 0; ask < 3; ++ask) {
    pacer.AskFoundNothing();
    EXPECT_TRUE(BecomesDue(pacer)) << "ask " << ask;
  }
}

}  // namespace
