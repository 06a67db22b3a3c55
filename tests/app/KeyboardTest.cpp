// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window with the keyboard alone: Tab goes round the controls in the table's tab
// order, the list's menu opens on Shift+F10 and the Menu key at the selected entry,
// Return there and Delete in the list remove the selected entry through "Remove from
// List" (and so do nothing during a run), and the list marks its focus.

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <ostream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "BatchRules.h"

namespace {

using apptest::ListWidget;
using apptest::PressKey;
using apptest::TAppTest;

// What the list's menu showed and where, as seen while it was open.
struct TMenuSeen {
  bool Opened = false;
  QPoint At;
  std::vector<std::string> Items;
  std::string Active;
};

// Answers the next popup menu with the key, once it is open and has chosen its item.
void AnswerMenu(Qt::Key key, TMenuSeen& seen) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, key, &seen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->activeAction()) return;
    seen.Opened = true;
    seen.At = menu->geometry().topLeft();
    for (QAction* action : menu->actions()) {
      seen.Items.push_back((action->text() + "\t" + action->shortcut().toString()).toStdString());
    }
    seen.Active = menu->activeAction()->text().toStdString();
    timer->stop();
    timer->deleteLater();
    PressKey(menu, key);
  });
  timer->start(5);
  // A menu that never opens must not leave the timer to answer a later one.
  QTimer::singleShot(2000, timer, [timer] { timer->deleteLater(); });
}

class KeyboardTest : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    StartApp({"a.jpg", "b.jpg", "c.jpg"});
    ShowAndActivate();
  }

  static std::vector<std::string> All() { return {"a.jpg", "b.jpg", "c.jpg"}; }
  static std::vector<std::string> Without(int index) {
    std::vector<std::string> entries = All();
    entries.erase(entries.begin() + index);
    return entries;
  }
};

// Focus goes where Tab takes it, passing over what is disabled, and comes round.
TEST_F(KeyboardTest, TabGoesRoundInTheTablesOrder) {
  for (TCheckBox* box : {Form1->CheckBox2, Form1->CheckBox3, Form1->CheckBox4}) box->SetChecked(true);
  Form1->RadioButton4->SetChecked(true);
  const std::vector<TControl*> expected = {Form1->ListBox1,     Form1->CheckBox2, Form1->Edit1, Form1->CheckBox3,
                                           Form1->Edit2,        Form1->RadioButton4, Form1->Edit3, Form1->Edit4,
                                           Form1->CheckBox4,    Form1->CheckBox5, Form1->BitBtn1, Form1->BitBtn2,
                                           Form1->ListBox1};
  std::vector<std::string> names = {expected.front()->Name()};
  for (size_t i = 1; i < expected.size(); ++i) {
    PressKey(QApplication::focusWidget(), Qt::Key_Tab);
    std::string name = "?";
    for (TControl* control : expected) {
      if (PeerWidget(control) == QApplication::focusWidget()) name = control->Name();
    }
    for (TRadioButton* button : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3}) {
      if (PeerWidget(button) == QApplication::focusWidget()) name = button->Name();
    }
    names.push_back(name);
  }
  std::vector<std::string> expectedNames;
  for (TControl* control : expected) expectedNames.push_back(control->Name());
  // Qt's Tab enters a group of exclusive radio buttons at its selected button only.
  EXPECT_EQ(names, expectedNames);
}

TEST_F(KeyboardTest, DownThenDeleteRemovesTheSelectedEntry) {
  PressKey(ListWidget(), Qt::Key_Down);
  PressKey(ListWidget(), Qt::Key_Down);
  ASSERT_EQ(Form1->ListBox1->ItemIndex(), 1);
  PressKey(ListWidget(), Qt::Key_Delete);
  EXPECT_EQ(Entries(), Without(1));
  EXPECT_EQ(Form1->Edit5->Text(), CountText(2));
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), -1);
}

// The keypad's Delete is the same key; with nothing selected nothing goes, and the
// count text is written all the same, as by the menu.
TEST_F(KeyboardTest, KeypadDeleteAndDeleteWithoutSelection) {
  Form1->ListBox1->SetItemIndex(2);
  PressKey(ListWidget(), Qt::Key_Delete, Qt::KeypadModifier);
  EXPECT_EQ(Entries(), Without(2));
  Form1->Edit5->SetText("");
  PressKey(ListWidget(), Qt::Key_Delete);
  EXPECT_EQ(Entries(), Without(2));
  EXPECT_EQ(Form1->Edit5->Text(), CountText(2));
}

struct TMenuKeyCase {
  const char* Name;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
  int Selected;
  Qt::Key Answer;
};

std::ostream& operator<<(std::ostream& out, const TMenuKeyCase& item) { return out << item.Name; }

class MenuKeyTest : public KeyboardTest, public ::testing::WithParamInterface<TMenuKeyCase> {};

// The menu opens below the selected entry (at the list's corner when none is), starts
// on "Remove from List", shows its key, and runs it on Return.
TEST_P(MenuKeyTest, MenuOpensAtTheSelectionAndReturnRemoves) {
  const TMenuKeyCase& item = GetParam();
  Form1->ListBox1->SetItemIndex(item.Selected);
  const QWidget* viewport = ListWidget()->viewport();
  QPoint anchor = viewport->mapToGlobal(QPoint(0, 0));
  if (item.Selected >= 0) {
    const QRect entry = ListWidget()->visualItemRect(ListWidget()->item(item.Selected));
    anchor = viewport->mapToGlobal(entry.bottomLeft());
  }
  TMenuSeen seen;
  AnswerMenu(item.Answer, seen);
  PressKey(ListWidget(), item.Key, item.Modifiers);
  ASSERT_TRUE(seen.Opened);
  EXPECT_EQ(seen.Items, std::vector<std::string>{"Remove from List\tDel"});
  EXPECT_EQ(seen.Active, "Remove from List");
  EXPECT_NEAR(seen.At.y(), anchor.y(), 2) << "opens at the selected entry or the list's corner";
  EXPECT_GE(seen.At.x(), anchor.x());
  EXPECT_LE(seen.At.x(), anchor.x() + 20);
  const bool removes = item.Answer == Qt::Key_Return && item.Selected >= 0;
  EXPECT_EQ(Entries(), removes ? Without(item.Selected) : All());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    ::testing::Values(TMenuKeyCase{"ShiftF10ThenReturn", Qt::Key_F10, Qt::ShiftModifier, 1, Qt::Key_Return},
                      TMenuKeyCase{"MenuKeyThenReturn", Qt::Key_Menu, Qt::NoModifier, 2, Qt::Key_Return},
                      TMenuKeyCase{"ShiftF10ThenEscape", Qt::Key_F10, Qt::ShiftModifier, 0, Qt::Key_Escape},
                      TMenuKeyCase{"NothingSelectedOpensAtTheCorner", Qt::Key_Menu, Qt::NoModifier, -1,
                                   Qt::Key_Return}),
    [](const auto& info) { return std::string(info.param.Name); });

// During a run the keys reach the same handler, which keeps the list still: each
// listed file is processed once.
TEST_F(KeyboardTest, NeitherKeyRemovesDuringARun) {
  std::vector<std::vector<std::string>> entriesSeen;
  std::vector<bool> menuOpened;
  OnStatus = [&](const std::string& text) {
    if (text.rfind("Working on image", 0) != 0) return;
    Form1->ListBox1->SetItemIndex(0);
    PressKey(ListWidget(), Qt::Key_Delete);
    TMenuSeen seen;
    AnswerMenu(Qt::Key_Return, seen);
    PressKey(ListWidget(), Qt::Key_F10, Qt::ShiftModifier);
    menuOpened.push_back(seen.Opened);
    entriesSeen.push_back(Entries());
  };
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(menuOpened, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(entriesSeen, (std::vector<std::vector<std::string>>(3, All())));
  EXPECT_TRUE(Entries().empty()) << "the run ends by emptying the list";
}

// Within the size buttons the arrow keys move the selection, through the control and
// its rule, passing over none: the buttons are one group.
TEST_F(KeyboardTest, ArrowKeysMoveTheSizeSelection) {
  Form1->CheckBox4->SetChecked(true);
  Form1->RadioButton3->SetChecked(true);
  PeerWidget(Form1->RadioButton3)->setFocus(Qt::TabFocusReason);
  PressKey(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(Form1->RadioButton4->Checked());
  EXPECT_FALSE(Form1->RadioButton3->Checked());
  EXPECT_TRUE(Form1->Edit3->Enabled()) << "the custom size's rule ran";
  PressKey(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_TRUE(Form1->RadioButton3->Checked());
  EXPECT_FALSE(Form1->Edit3->Enabled());
}

// The list shows that it has the focus, also with no entry selected.
TEST_F(KeyboardTest, ListMarksItsFocus) {
  ASSERT_EQ(QApplication::focusWidget(), ListWidget());
  ASSERT_EQ(Form1->ListBox1->ItemIndex(), -1);
  const QImage focused = ListWidget()->grab().toImage();
  PressKey(ListWidget(), Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), ListWidget());
  const QImage unfocused = ListWidget()->grab().toImage();
  EXPECT_NE(focused, unfocused);
}

}  // namespace
