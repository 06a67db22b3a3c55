// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The pacing of what a screen reader is told: in a burst, the first message at once,
// then at most one per interval, the newest held; the held one when the program waits
// for the user again, which also starts a new burst.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Announcements.h"

namespace {

using namespace std::chrono_literals;

// A message offered at a time (ms since the start), or the program going idle ("").
struct TStep {
  int AtMs;
  std::string Message;
};

struct TPacingCase {
  const char* Name;
  std::vector<TStep> Steps;
  // What is spoken, each with the time it is spoken.
  std::vector<TStep> Spoken;
};

std::ostream& operator<<(std::ostream& out, const TPacingCase& row) { return out << row.Name; }

class AnnouncementPacing : public ::testing::TestWithParam<TPacingCase> {};

TEST_P(AnnouncementPacing, SpeaksWhatTheRulesSay) {
  TAnnouncementPacer pacer;
  const auto start = TAnnouncementPacer::TClock::time_point{} + 1h;
  std::vector<TStep> spoken;
  for (const TStep& step : GetParam().Steps) {
    const auto now = start + std::chrono::milliseconds(step.AtMs);
    const auto said = step.Message.empty() ? pacer.Idle() : pacer.Offer(step.Message, now);
    if (said) spoken.push_back({step.AtMs, *said});
  }
  std::vector<std::string> got;
  std::vector<std::string> expected;
  for (const TStep& step : spoken) got.push_back(std::to_string(step.AtMs) + " " + step.Message);
  for (const TStep& step : GetParam().Spoken) expected.push_back(std::to_string(step.AtMs) + " " + step.Message);
  EXPECT_EQ(got, expected);
}

constexpr int Interval = static_cast<int>(std::chrono::milliseconds(TAnnouncementPacer::Interval).count());

const TPacingCase PacingCases[] = {
    {"FirstAtOnce", {{0, "a"}}, {{0, "a"}}},
    {"BurstHoldsTheRestUntilIdle",
     {{0, "1 of 4"}, {100, "2 of 4"}, {200, "3 of 4"}, {300, "4 of 4"}, {400, "Done."}, {450, ""}},
     {{0, "1 of 4"}, {450, "Done."}}},
    {"OnePerIntervalInALongBurst",
     {{0, "1"}, {Interval - 1, "2"}, {Interval, "3"}, {Interval + 10, "4"}, {2 * Interval - 1, "5"}, {2 * Interval, "6"},
      {2 * Interval + 5, "Done."}, {2 * Interval + 6, ""}},
     {{0, "1"}, {Interval, "3"}, {2 * Interval, "6"}, {2 * Interval + 6, "Done."}}},
    {"LastSpokenIsNotRepeatedWhenIdle", {{0, "1"}, {Interval, "2"}, {Interval + 1, ""}}, {{0, "1"}, {Interval, "2"}}},
    {"IdleStartsANewBurst",
     {{0, "3 image(s) ready."}, {10, ""}, {500, "2 image(s) ready."}, {510, ""}, {900, "Working on image 1 of 2"},
      {950, "Working on image 2 of 2"}, {990, "Done."}, {1000, ""}},
     {{0, "3 image(s) ready."}, {500, "2 image(s) ready."}, {900, "Working on image 1 of 2"}, {1000, "Done."}}},
    {"IdleWithNothingHeld", {{0, ""}, {5, "a"}, {6, ""}}, {{5, "a"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AnnouncementPacing, ::testing::ValuesIn(PacingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
