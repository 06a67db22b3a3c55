// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DropTarget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "Controls.h"
#include "ShellApi.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "Windows.h"
#include "mdDrop.h"

namespace {

using TPaths = std::vector<std::string>;

// One application for the whole program, on the offscreen platform.
class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApplication.reset(); }

private:
  int FArgc = 1;
  char FName[9] = "qt_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] ::testing::Environment* const GQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

std::unique_ptr<QMimeData> UriList(const QByteArray& uris) {
  auto data = std::make_unique<QMimeData>();
  data->setData("text/uri-list", uris);
  return data;
}

// A list widget made a drop target for a list control, and the drop-files component
// on that control, as on the main window.
class DropTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    FList->SetParent(FForm);
    FWidget.resize(200, 150);
    FWidget.show();
    InstallFileDropTarget(&FWidget, FList);
    FDrop->SetOnFilesDroped([this](TObject*) { ++FEvents; });
    FDrop->SetDropWindow(FList);
  }
  void TearDown() override {
    FForm->Free();
    EXPECT_EQ(PendingDropCount(), 0u);
  }

  QWidget* Site() { return FWidget.viewport(); }

  // Enter and, when entering was accepted, move (Qt sends moves only to the widget
  // that took the enter); whether the drag was accepted throughout.
  bool Hover(const QMimeData& data, QPoint at, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Site(), &enter);
    if (!enter.isAccepted()) return false;
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction) << "files are never moved";
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Site(), &move);
    return move.isAccepted();
  }

  // A whole drag: enter, move, drop. Whether the drop was accepted.
  bool DragAndDrop(const QMimeData& data, QPoint at = {10, 20}) {
    Hover(data, at);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Site(), &drop);
    return drop.isAccepted();
  }

  TForm* FForm = new TForm(nullptr);
  TListBox* FList = new TListBox(FForm);
  TmdDropFiles* FDrop = new TmdDropFiles(FForm);
  QListWidget FWidget;
  int FEvents = 0;
};

struct TUriCase {
  const char* Name;
  QByteArray Uris;
  TPaths Files;  // as the component holds them; empty: the drag is refused
};

std::ostream& operator<<(std::ostream& out, const TUriCase& c) { return out << c.Name; }

class DropTargetUriTest : public DropTargetTest, public ::testing::WithParamInterface<TUriCase> {};

TEST_P(DropTargetUriTest, LocalFilesReachTheWindow) {
  const auto data = UriList(GetParam().Uris);
  const bool takes = !GetParam().Files.empty();
  EXPECT_EQ(Hover(*data, {5, 5}), takes);
  EXPECT_EQ(DragAndDrop(*data), takes);
  EXPECT_EQ(FEvents, takes ? 1 : 0);
  EXPECT_EQ(FDrop->Files.Items(), GetParam().Files);
}

const QByteArray kLongName(300, 'n');

INSTANTIATE_TEST_SUITE_P(
    DropTarget, DropTargetUriTest,
    ::testing::Values(
        TUriCase{"LocalFilesReversed", "file:///tmp/P.jpg\r\nfile:///tmp/Q.jpg\r\nfile:///tmp/R.jpg\r\n",
                 {"/tmp/R.jpg", "/tmp/Q.jpg", "/tmp/P.jpg"}},
        TUriCase{"RemoteEntriesOfAMixedDragLeftOut",
                 "http://example.com/a.jpg\r\nfile:///tmp/b.jpg\r\nsftp://host/c.jpg\r\n", {"/tmp/b.jpg"}},
        TUriCase{"OnlyRemoteRefused", "http://example.com/a.jpg\r\nsftp://host/c.jpg\r\n", {}},
        TUriCase{"OtherMachinesFileRefused", "file://elsewhere/tmp/a.jpg\r\n", {}},
        TUriCase{"LocalhostTaken", "file://localhost/tmp/a.jpg\r\n", {"/tmp/a.jpg"}},
        TUriCase{"CommentsSkipped", "# dragged from a file manager\r\nfile:///tmp/a.jpg\r\n", {"/tmp/a.jpg"}},
        TUriCase{"EscapesDecodedByteForByte", "file:///tmp/caf%C3%A9%20%23%25%FF.jpg\r\n",
                 {"/tmp/caf\xc3\xa9 #%\xff.jpg"}},
        TUriCase{"LongPathWhole", "file:///tmp/" + kLongName + "/a.jpg\r\n",
                 {"/tmp/" + kLongName.toStdString() + "/a.jpg"}},
        TUriCase{"EmptyListRefused", "", {}}),
    [](const ::testing::TestParamInfo<TUriCase>& info) { return std::string(info.param.Name); });

TEST_F(DropTargetTest, DropPointInTheListsClientCoordinates) {
  const auto data = UriList("file:///tmp/a.jpg\r\n");
  ASSERT_TRUE(DragAndDrop(*data, {33, 44}));
  EXPECT_EQ(FDrop->DropPoint().X, 33);
  EXPECT_EQ(FDrop->DropPoint().Y, 44);
}

TEST_F(DropTargetTest, NoUriListRefused) {
  QMimeData text;
  text.setText("/tmp/a.jpg");
  EXPECT_FALSE(DragAndDrop(text));
  EXPECT_EQ(FEvents, 0);
}

TEST_F(DropTargetTest, RefusedWhileTheWindowTakesNoDrops) {
  const auto data = UriList("file:///tmp/a.jpg\r\n");
  FDrop->SetAccept(false);
  EXPECT_FALSE(Hover(*data, {5, 5}));
  EXPECT_FALSE(DragAndDrop(*data));
  FDrop->SetAccept(true);
  EXPECT_TRUE(DragAndDrop(*data));
  EXPECT_EQ(FEvents, 1);
}

// A drag that hovers while a run starts (the site stops accepting drops) is refused at
// the drop, and Files keeps the previous drop.
TEST_F(DropTargetTest, RefusedWhileBlocked) {
  ASSERT_TRUE(DragAndDrop(*UriList("file:///tmp/first.jpg\r\n")));
  const auto data = UriList("file:///tmp/a.jpg\r\n");
  ASSERT_TRUE(Hover(*data, {5, 5}));
  Site()->setAcceptDrops(false);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Site(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_FALSE(Hover(*data, {5, 5}));
  EXPECT_EQ(FEvents, 1);
  EXPECT_EQ(FDrop->Files.Items(), TPaths{"/tmp/first.jpg"});
  Site()->setAcceptDrops(true);
  EXPECT_TRUE(DragAndDrop(*data));
}

// A drag event starts out ignored, so each is marked accepted before it is sent: only
// a handler that answers can refuse it.
TEST_F(DropTargetTest, MoveOnlyDragRefused) {
  const auto data = UriList("file:///tmp/a.jpg\r\n");
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  enter.accept();
  QCoreApplication::sendEvent(Site(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  // The same drag offering a copy is taken at the same place.
  QDragEnterEvent copy(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  copy.ignore();
  QCoreApplication::sendEvent(Site(), &copy);
  EXPECT_TRUE(copy.isAccepted());
}

// Asking whether a drag is welcome never makes the control's window.
TEST(DropTargetNoWindowTest, RefusedBeforeTheWindowExists) {
  TListBox list(nullptr);
  QListWidget widget;
  widget.show();
  InstallFileDropTarget(&widget, &list);
  const auto data = UriList("file:///tmp/a.jpg\r\n");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget.viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(list.HandleAllocated());
}

// What a handler raises goes to the error box, never into Qt's event loop.
TEST_F(DropTargetTest, HandlerFailureReportedNotThrown) {
  std::string shown;
  SetApplicationErrorHandler([&shown](const std::string& message) { shown = message; });
  FDrop->SetOnFilesDroped([](TObject*) { throw std::bad_alloc(); });
  EXPECT_TRUE(DragAndDrop(*UriList("file:///tmp/a.jpg\r\n")));
  EXPECT_EQ(shown, SOutOfMemory);
  SetApplicationErrorHandler(nullptr);
}

}  // namespace
