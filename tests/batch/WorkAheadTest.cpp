// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Work made ahead of its turn: the bytes are those of a run one file after the other,
// whatever was made ahead; work that no longer matches is made again; memory admits
// large pictures one at a time when two do not fit.

#include <gtest/gtest.h>

#include <ostream>

#include "ImageOps.h"
#include "Pictures.h"
#include "TestFiles.h"
#include "WorkAhead.h"

namespace {

TRunPlan ResizeAndCaption() {
  TRunOptions options;
  options.Resize = true;
  options.Size = TSizeChoice::Small;
  options.Caption = true;
  options.CaptionText = "Ahead";
  return FixRunPlan(options, TDate{2026, 12, 17}, 96);
}

// Pictures of one size that differ, and the bytes a run one file after the other gives
// each under plan.
struct TPictureSet {
  TPictureSet(int count, int width, int height, const TRunPlan& plan) {
    TFileStepHooks hooks;
    for (int i = 0; i < count; ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      MakePicture(Originals / name, width, height, i);
      CopyWritable(Originals / name, Reference / name);
      ProcessFile(plan, Reference / name, nullptr, hooks);
      CopyWritable(Originals / name, Work / name);
      Paths.push_back(Work / name);
      Expected.push_back(ReadAll(Reference / name));
    }
  }
  TTempFolder Originals, Reference, Work;
  std::vector<std::string> Paths;
  std::vector<TBytes> Expected;
};

void RunTurns(TWorkAhead& ahead, const std::vector<std::string>& paths, const TRunPlan& plan) {
  TFileStepHooks hooks;
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(ahead.Process(i, paths[i], plan, nullptr, hooks), TFileOutcome::Done) << paths[i];
  }
}

struct TAdmissionCase {
  const char* Name;
  double Fits;  // how many pictures' need the memory available holds
  size_t MostAhead;
};

std::ostream& operator<<(std::ostream& out, const TAdmissionCase& item) { return out << item.Name; }

class WorkAheadAdmissionTest : public ::testing::TestWithParam<TAdmissionCase> {};

// Large pictures are made ahead only as far as memory admits them beside those made
// and not yet taken; the bytes are the same either way.
TEST_P(WorkAheadAdmissionTest, LargePicturesAreMadeAheadAsFarAsMemoryAdmits) {
  const TRunPlan plan = ResizeAndCaption();
  const TPictureSet pictures(4, 2400, 1800, plan);
  const uint64_t need = RewritePeakMemory(pictures.Paths[0], ImageJobOf(plan));
  ASSERT_GT(need, 0u);
  const auto available = static_cast<uint64_t>(GetParam().Fits * static_cast<double>(need));
  TWorkAhead ahead(pictures.Paths, plan, 2, 4, {nullptr, [available] { return available; }});
  // Whatever can be made ahead is made before the first turn.
  if (GetParam().MostAhead > 1) ahead.WaitMade(GetParam().MostAhead - 1);
  RunTurns(ahead, pictures.Paths, plan);
  EXPECT_EQ(ahead.MostAhead(), GetParam().MostAhead);
  EXPECT_EQ(ahead.Redone(), 0u);
  for (size_t i = 0; i < pictures.Paths.size(); ++i) {
    EXPECT_EQ(ReadAll(pictures.Paths[i]), pictures.Expected[i]) << pictures.Paths[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Memory, WorkAheadAdmissionTest,
                         ::testing::Values(TAdmissionCase{"OneFits", 1.5, 1}, TAdmissionCase{"AllFit", 100.0, 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TDropCase {
  const char* Name;
  // Changes what entry 1 is after its work was made; gives the entries' paths at their
  // turns.
  std::vector<std::string> (*Change)(TPictureSet& pictures);
  std::vector<int> Expected;  // per entry: the reference picture it must equal, -1: untouched
};

std::ostream& operator<<(std::ostream& out, const TDropCase& item) { return out << item.Name; }

class WorkAheadDropTest : public ::testing::TestWithParam<TDropCase> {};

// Work made for a file that has changed since, or for an entry that another took the
// place of, is dropped and made again at the turn: the bytes are those of the file the
// turn finds.
TEST_P(WorkAheadDropTest, WorkThatNoLongerMatchesIsMadeAgain) {
  const TRunPlan plan = ResizeAndCaption();
  TPictureSet pictures(3, 320, 240, plan);
  TWorkAhead ahead(pictures.Paths, plan, 2, 4);
  ahead.WaitMade(2);
  const std::vector<std::string> paths = GetParam().Change(pictures);
  RunTurns(ahead, paths, plan);
  EXPECT_EQ(ahead.Redone(), 1u);
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(ReadAll(paths[i]), pictures.Expected[GetParam().Expected[i]]) << paths[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drop, WorkAheadDropTest,
    ::testing::Values(
        // Another program saves picture 2's content as picture 1.
        TDropCase{"FileChangedByAnotherProgram",
                  [](TPictureSet& pictures) {
                    WriteAll(pictures.Paths[1], ReadAll(pictures.Originals / "p2.jpg"));
                    return pictures.Paths;
                  },
                  {0, 2, 2}},
        // A copy of picture 2 under another name stands at entry 1 when its turn comes.
        TDropCase{"OtherEntryAtItsPlace",
                  [](TPictureSet& pictures) {
                    CopyWritable(pictures.Originals / "p2.jpg", pictures.Work / "other.jpg");
                    return std::vector<std::string>{pictures.Paths[0], pictures.Work / "other.jpg", pictures.Paths[2]};
                  },
                  {0, 2, 2}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A job changed at a turn applies from that entry on: what was made with the old one is
// made again, and what starts afterwards is made with the new one.
TEST(WorkAheadTest, JobChangedAtATurnAppliesFromThatEntryOn) {
  const TRunPlan first = ResizeAndCaption();
  TRunPlan second = first;
  second.Resize = false;
  const TPictureSet withFirst(5, 320, 240, first);
  const TPictureSet withSecond(5, 320, 240, second);
  TWorkAhead ahead(withFirst.Paths, first, 1, 2);
  ahead.WaitMade(1);
  TFileStepHooks hooks;
  ASSERT_EQ(ahead.Process(0, withFirst.Paths[0], first, nullptr, hooks), TFileOutcome::Done);
  for (size_t i = 1; i < withFirst.Paths.size(); ++i) {
    ASSERT_EQ(ahead.Process(i, withFirst.Paths[i], second, nullptr, hooks), TFileOutcome::Done);
  }
  EXPECT_EQ(ReadAll(withFirst.Paths[0]), withFirst.Expected[0]);
  for (size_t i = 1; i < withFirst.Paths.size(); ++i) {
    EXPECT_EQ(ReadAll(withFirst.Paths[i]), withSecond.Expected[i]) << i;
  }
  EXPECT_GE(ahead.Redone(), 1u) << "entry 1 was made with the first job";
  EXPECT_LE(ahead.Redone(), 2u) << "the entries after the change are made with the second";
}

}  // namespace
