// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What decides the order and the pace of a parallel run: which entries share a file,
// the order that follows, the memory a file needs and the memory net.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Pictures.h"
#include "TestFiles.h"
#include "FileStep.h"
#include "Scheduler.h"
#include "SysUtils.h"

namespace {

// Entries naming one file through another name, a link or a hard link, and an entry
// that is another's backup, share a key; a missing backup shares its name.
TEST(SameFileKeysTest, OtherNamesLinksAndBackupsShareAKey) {
  TTempFolder folder;
  std::filesystem::create_directory(folder / "sub");
  WriteText(folder / "a.jpg", "a");
  WriteText(folder / "b.jpg", "b");
  WriteText(folder / "orig-b.jpg", "older backup");
  std::filesystem::create_symlink("a.jpg", folder / "link.jpg");
  std::filesystem::create_hard_link(folder / "a.jpg", folder / "hard.jpg");
  auto key = [](const std::string& path) { return SameFileKeys(path, false).at(0); };
  const std::string a = key(folder / "a.jpg");
  EXPECT_EQ(key(folder / "sub/../a.jpg"), a);
  EXPECT_EQ(key(folder / "link.jpg"), a);
  EXPECT_EQ(key(folder / "hard.jpg"), a);
  EXPECT_NE(key(folder / "b.jpg"), a);
  EXPECT_EQ(SameFileKeys(folder / "b.jpg", true).at(1), key(folder / "orig-b.jpg"));
  // Not there yet: the backup of a.jpg is the picture of an entry "orig-a.jpg".
  EXPECT_EQ(SameFileKeys(folder / "a.jpg", true).at(1), key(folder / "sub/../orig-a.jpg"));
}

TEST(OrderingDependenciesTest, EachEntryWaitsForTheLastEarlierEntryOfEachKey) {
  const std::vector<std::vector<std::string>> keys = {{"a", "orig-a"}, {"b", "orig-b"}, {"orig-a", "orig-orig-a"},
                                                      {"a", "orig-a"}, {"c"}};
  EXPECT_EQ(OrderingDependencies(keys),
            (std::vector<std::vector<size_t>>{{}, {}, {0}, {0, 2}, {}}));
}

TScheduler Unordered(size_t count, uint64_t need = 0, uint64_t available = UINT64_MAX) {
  return TScheduler(std::vector<std::vector<size_t>>(count), [need](size_t) { return need; },
                    [available] { return available; });
}

// A need that raises (a font error, no memory for the estimate) never ends a worker:
// the entry starts as one that needs nothing, and its own step reports the fault.
TEST(SchedulerTest, ANeedThatRaisesStartsTheEntryAsNeedingNothing) {
  TScheduler scheduler(std::vector<std::vector<size_t>>(3),
                       [](size_t i) -> uint64_t {
                         if (i == 1) throw std::bad_alloc();
                         if (i == 2) throw EInvalidGraphic("no face");
                         return 10;
                       },
                       [] { return uint64_t{15}; });
  size_t index = 99;
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 1u);
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(scheduler.Next(index));
}

// The memory rule both programs start files by: a figure for every JPEG entry with
// image work, none for others, and a fallback instead of an error for a file whose
// header cannot be read.
TEST(EntryNeedTest, NeverRaisesAndCountsOnlyImageWork) {
  TTempFolder folder;
  MakePicture(folder / "a.jpg", 64, 48);
  WriteText(folder / "damaged.jpg", std::string(1000, 'x'));
  WriteText(folder / "notes.txt", "x");
  TImageJob resize;
  resize.Resize = true;
  resize.Width = 32;
  resize.Height = 24;
  EXPECT_GT(EntryNeed(folder / "a.jpg", resize), 0u);
  EXPECT_EQ(EntryNeed(folder / "a.jpg", TImageJob{}), 0u);
  EXPECT_EQ(EntryNeed(folder / "notes.txt", resize), 0u);
  EXPECT_EQ(EntryNeed(folder / "missing.jpg", resize), 0u);
  EXPECT_GE(EntryNeed(folder / "damaged.jpg", resize), 2000u);
  TImageJob copy;
  copy.Elsewhere = true;
  EXPECT_GT(EntryNeed(folder / "a.jpg", copy), 0u) << "a copy elsewhere holds the file";
}

// Entries start in list order; an entry that waits for an earlier one starts once that
// one has finished, and later free entries do not wait for it.
TEST(SchedulerTest, EntriesStartInListOrderAfterTheirEarlierSharers) {
  TScheduler scheduler({{}, {0}, {}}, [](size_t) { return 0; }, [] { return UINT64_MAX; });
  size_t index = 99;
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 2u) << "entry 1 waits for entry 0";
  scheduler.Finished(0);
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(scheduler.Next(index));
}

TEST(SchedulerTest, StopStartsNothingMore) {
  TScheduler scheduler = Unordered(3);
  size_t index = 0;
  ASSERT_TRUE(scheduler.Next(index));
  scheduler.Stop();
  EXPECT_FALSE(scheduler.Next(index));
  EXPECT_EQ(scheduler.NotStarted(), 2u);
}

// A file that does not fit beside the files in flight waits for them; alone it starts
// whatever it needs.
TEST(SchedulerTest, FileThatDoesNotFitWaitsForTheFilesInFlight) {
  TScheduler scheduler = Unordered(2, 600, 1000);
  size_t first = 0, second = 0;
  ASSERT_TRUE(scheduler.Next(first));
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    scheduler.Next(second);
    started = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(started);
  scheduler.Finished(first);
  waiter.join();
  EXPECT_EQ(second, 1u);
}

// Waits up to a few seconds for flag: long enough for any thread that is not blocked.
bool Eventually(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return flag;
}

// A file's need and the memory available are asked for without the scheduler's lock:
// meanwhile another thread gets through.
TEST(SchedulerTest, NeedAndAvailableAreAskedWithoutTheLock) {
  std::unique_ptr<TScheduler> scheduler;
  std::vector<std::thread> askers;
  std::vector<std::unique_ptr<std::atomic<bool>>> answered;
  auto anotherThreadGetsThrough = [&] {
    answered.push_back(std::make_unique<std::atomic<bool>>(false));
    std::atomic<bool>& flag = *answered.back();
    askers.emplace_back([&] {
      scheduler->NotStarted();
      flag = true;
    });
    Eventually(flag);
  };
  scheduler = std::make_unique<TScheduler>(
      std::vector<std::vector<size_t>>(2),
      [&](size_t) {
        anotherThreadGetsThrough();
        return 100;
      },
      [&] {
        anotherThreadGetsThrough();
        return 1000;
      });
  size_t first = 0, second = 0;
  ASSERT_TRUE(scheduler->Next(first));
  ASSERT_TRUE(scheduler->Next(second));
  for (std::thread& asker : askers) asker.join();
  ASSERT_EQ(answered.size(), 3u) << "two needs and, with a file in flight, the memory available";
  for (const auto& flag : answered) EXPECT_TRUE(*flag);
}

// An entry claimed while a worker asks for its need reserves nothing: the worker goes
// on to the next entry, and admission counts only the files that reserved memory.
TEST(SchedulerTest, EntryClaimedWhileItsNeedIsAskedReservesNothing) {
  std::atomic<bool> asking{false}, claimed{false};
  TScheduler scheduler(
      std::vector<std::vector<size_t>>(3),
      [&](size_t index) {
        if (index == 0) {
          asking = true;
          Eventually(claimed);
        }
        return 600;
      },
      [] { return 1000; });
  size_t taken = 99;
  std::thread worker([&] { scheduler.Next(taken); });
  ASSERT_TRUE(Eventually(asking));
  EXPECT_TRUE(scheduler.Claim(0));
  claimed = true;
  worker.join();
  EXPECT_EQ(taken, 1u);

  // Entry 1 holds 600 of 1000: entry 2 waits for it, however entry 0 ends.
  scheduler.Finished(0);
  size_t last = 99;
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    scheduler.Next(last);
    started = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(started);
  scheduler.Finished(1);
  waiter.join();
  EXPECT_EQ(last, 2u);
}

// An operation that fails for memory while another file is in flight runs again once
// it runs alone; without company its failure is the file's.
TEST(SchedulerTest, OutOfMemoryBesideOtherFilesIsRetriedAlone) {
  TScheduler scheduler = Unordered(2);
  size_t first = 0, second = 0;
  ASSERT_TRUE(scheduler.Next(first));
  ASSERT_TRUE(scheduler.Next(second));
  int calls = 0;
  scheduler.RunOperation([&] {
    if (++calls == 1) throw EOutOfMemory(SOutOfMemory);
  });
  EXPECT_EQ(calls, 2);

  scheduler.Finished(second);
  calls = 0;
  EXPECT_THROW(scheduler.RunOperation([&] {
    ++calls;
    throw EOutOfMemory(SOutOfMemory);
  }),
               EOutOfMemory);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(scheduler.RunOperation([] { throw EJPEG("JPEG error #1"); }), EJPEG);
}

// The retry waits for the other file's operation under way to end.
TEST(SchedulerTest, RetryWaitsForOperationsUnderWay) {
  TScheduler scheduler = Unordered(2);
  size_t first = 0, second = 0;
  scheduler.Next(first);
  scheduler.Next(second);
  std::atomic<bool> otherRunning{true}, overlapped{false}, otherStarted{false};
  std::thread other([&] {
    scheduler.RunOperation([&] {
      otherStarted = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      otherRunning = false;
    });
  });
  while (!otherStarted) std::this_thread::yield();
  int calls = 0;
  scheduler.RunOperation([&] {
    if (++calls == 1) throw EOutOfMemory(SOutOfMemory);
    overlapped = otherRunning.load();
  });
  other.join();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(overlapped);
}

}  // namespace

namespace {

// Entries fed while the run goes on (a folder walk): a worker gets the first one as soon
// as it is added, waits while none is ready, and ends only once the feed is closed; an
// entry added after its earlier sharer finished does not wait for it.
TEST(SchedulerTest, FedEntriesStartAsTheyComeAndTheRunEndsAtClose) {
  TScheduler scheduler([](size_t) { return 0; }, [] { return UINT64_MAX; });
  std::atomic<int> taken{0};
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    size_t index = 0;
    while (scheduler.Next(index)) {
      ++taken;
      scheduler.Finished(index);
    }
    ended = true;
  });
  EXPECT_EQ(scheduler.Add({}), 0u);
  for (int i = 0; i < 500 && taken < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(taken, 1) << "started before the feed ends";
  EXPECT_FALSE(ended);
  EXPECT_EQ(scheduler.Add({0}), 1u);
  scheduler.Close();
  worker.join();
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(scheduler.NotStarted(), 0u);
}

// A fed entry whose sharer is still under way waits for it.
TEST(SchedulerTest, FedEntryWaitsForItsSharerUnderWay) {
  TScheduler scheduler([](size_t) { return 0; }, [] { return UINT64_MAX; });
  TOrdering ordering;
  scheduler.Add(ordering.Add({"a"}));
  size_t first = 99;
  ASSERT_TRUE(scheduler.Next(first));
  scheduler.Add(ordering.Add({"b"}));
  scheduler.Add(ordering.Add({"a"}));
  scheduler.Close();
  size_t index = 99;
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 1u) << "the entry of a is held back";
  scheduler.Finished(first);
  ASSERT_TRUE(scheduler.Next(index));
  EXPECT_EQ(index, 2u);
}

}  // namespace
