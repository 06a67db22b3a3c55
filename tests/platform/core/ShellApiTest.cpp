// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ShellApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Windows.h"

namespace {

// A window whose procedure runs OnDrop with the drop handle of each WM_DROPFILES.
class ShellDropTest : public ::testing::Test {
protected:
  // Held in a static because the window procedure is a plain function and sees no fixture object;
  // Proc and the test bodies meet through this one slot.
  static std::function<void(HDROP)>& OnDrop() {
    static std::function<void(HDROP)> onDrop;
    return onDrop;
  }
  static LRESULT Proc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_DROPFILES && OnDrop()) OnDrop()(static_cast<HDROP>(wParam));
    return 0;
  }

  void SetUp() override { DragAcceptFiles(FWindow, true); }
  void TearDown() override {
    // The static outlives the test, and its handlers capture the test's locals by reference, so it
    // is emptied before the window goes and before the next test starts.
    OnDrop() = nullptr;
    DestroyWindowHandle(FWindow);
    // No handler but the one in FinishedHandleIsDeadAndNeverReused calls DragFinish, so a zero
    // count here means delivery itself released the drop. This check covers every test of the
    // fixture, the throwing handler included.
    EXPECT_EQ(PendingDropCount(), 0u) << "drop data left behind";
  }

  // The paths a handler reads back through the query functions.
  std::vector<std::string> DeliverAndRead(const std::vector<std::string>& paths) {
    std::vector<std::string> read;
    // The handler fills a local by reference, which works because DeliverFileDrop runs it before
    // returning.
    OnDrop() = [&read](HDROP drop) {
      const UINT count = DragQueryFileA(drop, DRAG_QUERY_COUNT, nullptr, 0);
      std::vector<char> buffer(MAX_DROP_PATH + 1);
      for (UINT i = 0; i < count; ++i) {
        // A null buffer asks for the length alone, without the ending zero. The second call must
        // then report the same length, which shows that the path was not cut.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        EXPECT_EQ(DragQueryFileA(drop, i, buffer.data(), MAX_DROP_PATH), length);
        read.emplace_back(buffer.data(), length);
      }
    };
    EXPECT_TRUE(DeliverFileDrop(FWindow, paths, {}));
    return read;
  }

  HWND FWindow = CreateWindowHandle(&Proc, nullptr);
};

TEST_F(ShellDropTest, PathsComeBackWholeInTheirOrder) {
  // One slash and MAX_DROP_PATH - 2 letters make MAX_DROP_PATH - 1 bytes, so with its ending zero
  // the path just fills the size passed to the query.
  const std::string longest = "/" + std::string(MAX_DROP_PATH - 2, 'p');
  const std::vector<std::string> paths{"/a/P.jpg", "/tmp/caf\xc3\xa9 \xff.jpg", std::string(300, 'x'), longest};
  EXPECT_EQ(DeliverAndRead(paths), paths);
}

// Such paths name no file and could only be read back cut short.
TEST_F(ShellDropTest, UnnameablePathsLeftOut) {
  // One byte more than the longest path that fits with its ending zero.
  const std::string tooLong = "/" + std::string(MAX_DROP_PATH - 1, 'p');
  // The explicit length 4 keeps the zero byte inside the string; built from the literal alone it
  // would end at "/b" and be an ordinary path.
  const std::vector<std::string> paths{"", "/a", std::string("/b\0c", 4), tooLong, "/d"};
  EXPECT_EQ(DeliverAndRead(paths), (std::vector<std::string>{"/a", "/d"}));
}

TEST_F(ShellDropTest, QueriesOnOddArguments) {
  OnDrop() = [](HDROP drop) {
    char buffer[4] = {'?', '?', '?', '?'};
    // A size of 3 leaves room for two characters and the zero, so "/long/path" comes back as "/l".
    EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 3), 2u) << "cut to the buffer, zero ended";
    EXPECT_STREQ(buffer, "/l");
    EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 0), 0u);
    // The drop holds two paths, at 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ(DragQueryFileA(drop, 2, buffer, sizeof buffer), 0u);
    TPoint point;
    EXPECT_TRUE(DragQueryPoint(drop, &point));
    EXPECT_EQ(point.X, -3);
    EXPECT_EQ(point.Y, 40);
  };
  EXPECT_TRUE(DeliverFileDrop(FWindow, {"/long/path", "/b"}, {-3, 40}));

  TPoint untouched{1, 2};
  // A handle no drop has: the queries answer zero or false, the point keeps its values, and
  // finishing it does nothing that fails the test.
  EXPECT_EQ(DragQueryFileA(0x7FFFFFFF, DRAG_QUERY_COUNT, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint(0x7FFFFFFF, &untouched));
  EXPECT_EQ(untouched.X, 1);
  DragFinish(0x7FFFFFFF);
}

TEST_F(ShellDropTest, RefusedWhereDropsAreNotTaken) {
  bool reached = false;
  OnDrop() = [&reached](HDROP) { reached = true; };
  DragAcceptFiles(FWindow, false);
  EXPECT_FALSE(DeliverFileDrop(FWindow, {"/a"}, {}));
  EXPECT_FALSE(DeliverFileDrop(0xFFFFFFF0, {"/a"}, {}));
  EXPECT_FALSE(reached);
}

// The handle a handler finished names nothing afterwards, and no later drop gets it.
TEST_F(ShellDropTest, FinishedHandleIsDeadAndNeverReused) {
  std::vector<HDROP> seen;
  OnDrop() = [&seen](HDROP drop) {
    seen.push_back(drop);
    // Finishing inside the handler means delivery comes back to a handle that is already gone, and
    // must cope with that.
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileA(drop, DRAG_QUERY_COUNT, nullptr, 0), 0u);
  };
  DeliverFileDrop(FWindow, {"/a"}, {});
  DeliverFileDrop(FWindow, {"/b"}, {});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], seen[1]);
}

TEST_F(ShellDropTest, ReleasedWhenTheHandlerThrows) {
  OnDrop() = [](HDROP) { throw std::runtime_error("handler failed"); };
  // The exception must reach the caller unchanged; that the drop was still released is checked in
  // TearDown.
  EXPECT_THROW(DeliverFileDrop(FWindow, {"/a"}, {}), std::runtime_error);
}

}  // namespace
