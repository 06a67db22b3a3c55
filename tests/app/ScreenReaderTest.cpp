// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen-reader user meets beyond roles and names: the status line's changes
// told as notifications (a run's first message at once, "Done." when the program waits
// for the user again) with a status bar holding the status text; F1 and the help
// link's "press" action opening the help page as a click on "[Help]" does; after a
// removal, the entry that took the removed one's place current but unselected; and
// the list's menu keeping the focus while the window system moves it between the
// window and the menu. The same from outside, over AT-SPI: check-accessibility.sh.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "BatchRules.h"

namespace {

using apptest::ListWidget;
using apptest::PressKey;
using apptest::TRemovalCase;
using apptest::TAppTest;

// The form's own child that assistive technology sees in this role.
QWidget* ChildInRole(QAccessible::Role role) {
  for (QWidget* child : TAppTest::FormWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child);
    if (accessible && accessible->role() == role) return child;
  }
  return nullptr;
}

// The program waits for the user a moment, as its message loop does between events.
void WaitForUser() {
  QEventLoop loop;
  QTimer::singleShot(20, &loop, &QEventLoop::quit);
  loop.exec();
}

// What a reader is told without the focus: a notification is spoken when it shows.
class TNoticeRecorder : public QObject {
public:
  TNoticeRecorder() { qApp->installEventFilter(this); }
  std::vector<std::string> Heard;

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    if (accessible && accessible->role() == QAccessible::Notification) {
      Heard.push_back(accessible->text(QAccessible::Name).toStdString());
    }
    return false;
  }
};

class ScreenReaderTest : public TAppTest {
protected:
  void Start(const std::vector<std::string>& entries) {
    StartApp(entries);
    Notices = std::make_unique<TNoticeRecorder>();
    ShowAndActivate();
    WaitForUser();
  }

  // What a reader's "read status bar" reads: the status bar's children.
  static std::string StatusBarText() {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(ChildInRole(QAccessible::StatusBar));
    if (!bar) return "(no status bar)";
    std::string text;
    for (int i = 0; i < bar->childCount(); ++i) text += bar->child(i)->text(QAccessible::Name).toStdString();
    return text;
  }

  std::unique_ptr<TNoticeRecorder> Notices;
};

TEST_F(ScreenReaderTest, RunIsToldFromItsFirstFileToDone) {
  std::vector<std::string> pictures;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    pictures.push_back(Work / name);
    CopyWritable(apptest::FixturePictures() / "testorig.jpg", pictures.back());
  }
  Start(pictures);
  EXPECT_EQ(Notices->Heard, std::vector<std::string>{CountText(3)}) << "the listed files, told at the start";
  EXPECT_EQ(StatusBarText(), CountText(3));

  UserClick(Form1->BitBtn1);
  // Within the run, whose files take far less than the interval, only the first is told.
  EXPECT_EQ(Notices->Heard, (std::vector<std::string>{CountText(3), "Working on image 1 of 3"}));
  WaitForUser();
  EXPECT_EQ(Notices->Heard, (std::vector<std::string>{CountText(3), "Working on image 1 of 3", "Done."}));
  EXPECT_EQ(StatusBarText(), "Done.");
  EXPECT_EQ(StatusWidget()->text().toStdString(), "Done.") << "the status line keeps its texts";
  EXPECT_TRUE(Errors.empty());
}

class ReaderPlaceTest : public ScreenReaderTest, public ::testing::WithParamInterface<TRemovalCase> {};

// Delete and "Remove from List" alike: the reader's place is the entry that follows,
// unselected, and the new count is told; Space selects that entry, so Delete goes on.
TEST_P(ReaderPlaceTest, CurrentEntryIsTheOneThatTookItsPlaceUnselected) {
  const TRemovalCase& row = GetParam();
  Start({"a.jpg", "b.jpg", "c.jpg"});
  ListWidget()->setFocus();
  Form1->ListBox1->SetItemIndex(row.Selected);
  PressKey(ListWidget(), Qt::Key_Delete);
  WaitForUser();
  EXPECT_EQ(Entries(), row.Left);
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), -1) << "the list never selects by itself";
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), row.Current);
  EXPECT_EQ(ListWidget()->currentRow(), row.Current);
  EXPECT_TRUE(ListWidget()->selectedItems().isEmpty());
  EXPECT_EQ(Notices->Heard.back(), CountText(static_cast<int>(row.Left.size())));

  PressKey(ListWidget(), Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), row.Current);
  PressKey(ListWidget(), Qt::Key_Delete);
  EXPECT_EQ(Entries().size(), row.Left.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Form1, ReaderPlaceTest, ::testing::ValuesIn(apptest::RemovalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A selection the user clears (Ctrl and a click on the selected entry) is cleared in the
// control too, so Delete then removes nothing that is not shown selected.
TEST_F(ScreenReaderTest, SelectionClearedByTheUserIsClearedInTheControl) {
  Start({"a.jpg", "b.jpg"});
  Form1->ListBox1->SetItemIndex(1);
  const QPoint at = ListWidget()->visualItemRect(ListWidget()->item(1)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, at, ListWidget()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(ListWidget()->viewport(), &click);
  }
  EXPECT_TRUE(ListWidget()->selectedItems().isEmpty());
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), -1);
  PressKey(ListWidget(), Qt::Key_Delete);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(ScreenReaderTest, RemovingTheOnlyEntryLeavesNoCurrentEntry) {
  Start({"a.jpg"});
  Form1->ListBox1->SetItemIndex(0);
  PressKey(ListWidget(), Qt::Key_Delete);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Form1->ListBox1->CaretIndex(), -1);
  EXPECT_EQ(ListWidget()->currentRow(), -1);
}

// Takes the addresses the program asks the desktop to open.
class TOpenedPages : public QObject {
  Q_OBJECT

public:
  TOpenedPages() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~TOpenedPages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  std::vector<std::string> Pages;

public slots:
  void Open(const QUrl& url) { Pages.push_back(url.toString().toStdString()); }
};

// F1 wherever the focus is, and the link's action, open the help page as a click on
// "[Help]" does.
TEST_F(ScreenReaderTest, HelpKeyAndLinkActionOpenTheHelpPage) {
  TOpenedPages opened;
  Start({"a.jpg"});
  PressKey(ListWidget(), Qt::Key_F1);
  PressKey(PeerWidget(Form1->CheckBox5), Qt::Key_F1);
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(PeerWidget(Form1->Label3));
  ASSERT_NE(link->actionInterface(), nullptr);
  EXPECT_EQ(link->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened.Pages, std::vector<std::string>(3, HelpPageUrl()));
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(PeerWidget(Form1->Label3), &release);
  EXPECT_EQ(opened.Pages.size(), 4u) << "a click opens it as before";
  EXPECT_TRUE(Errors.empty());
}

// The window system gives an open menu the keyboard focus and gives it back when the
// menu closes; neither reaches the window as a new activation, which a reader would
// announce, leaving the menu or repeating the window's title. A return from another
// window is told as usual.
TEST_F(ScreenReaderTest, ListMenuKeepsTheFocusFromTheWindow) {
  StartApp({"a.jpg", "b.jpg"});
  QWindow* window = (FormWidget()->winId(), FormWidget()->windowHandle());
  ASSERT_NE(window, nullptr);
  struct TFocusWatch : QObject {
    int Reached = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->spontaneous() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) ++Reached;
      return false;
    }
  } watch;
  // Installed before the window's own filter, so it sees only what that lets through.
  window->installEventFilter(&watch);
  ShowAndActivate();
  Form1->ListBox1->SetItemIndex(0);
  watch.Reached = 0;

  bool opened = false;
  QTimer::singleShot(50, qApp, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    opened = true;
    menu->windowHandle()->requestActivate();
    ProcessEvents();
    PressKey(menu, Qt::Key_Escape);
  });
  PressKey(ListWidget(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(opened);
  window->requestActivate();
  ProcessEvents();
  EXPECT_EQ(watch.Reached, 0) << "the focus going to the menu and back reached the window";
  EXPECT_TRUE(FormWidget()->isActiveWindow());

  QWidget other;
  other.show();
  other.windowHandle()->requestActivate();
  ProcessEvents();
  window->requestActivate();
  ProcessEvents();
  EXPECT_EQ(watch.Reached, 2) << "leaving for another window and coming back are told";
}

}  // namespace

#include "ScreenReaderTest.moc"
