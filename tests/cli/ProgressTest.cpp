// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The progress line of quorvel-batch: done of total, failures, rate and time left.

#include <gtest/gtest.h>

#include <ostream>

#include "Progress.h"

namespace {

// Each case feeds four counts, a total and the elapsed seconds to ProgressText and compares the
// whole line; that line also names the case when a failure is printed.
struct TProgressCase {
  TRunCounts Counts;
  size_t Total;
  double Seconds;
  const char* Text;
};

std::ostream& operator<<(std::ostream& out, const TProgressCase& item) { return out << item.Text; }

class ProgressTextTest : public ::testing::TestWithParam<TProgressCase> {};

TEST_P(ProgressTextTest, DoneOfTotalFailuresRateAndTimeLeft) {
  EXPECT_EQ(TProgress::ProgressText(GetParam().Counts, GetParam().Total, GetParam().Seconds), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Progress, ProgressTextTest,
                         ::testing::Values(TProgressCase{{0, 0, 0, 0}, 10, 0.0, "0/10 files, 0 failed"},
                                           TProgressCase{{3, 1, 1, 0}, 10, 2.0, "5/10 files, 1 failed, 2.5 files/s, 0:02 left"},
                                           TProgressCase{{1, 0, 0, 0}, 7201, 1.0,
                                                         "1/7201 files, 0 failed, 1.0 files/s, 2:00:00 left"},
                                           TProgressCase{{4, 0, 0, 0}, 4, 8.0, "4/4 files, 0 failed, 0.5 files/s, 0:00 left"}));

}  // namespace
