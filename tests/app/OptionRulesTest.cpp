// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The option controls' rules: which edits and size buttons each check box and size
// button enables, when their handlers run, and the "[Help]" hover look with the
// application-wide cursor.

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

#include <map>
#include <ostream>
#include <sstream>

#include "AppTestSupport.h"

namespace {

using apptest::TAppTest;

// Counts each handler run of the option controls, the mouse-move handlers included.
class OptionRulesTest : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    StartApp();
    for (TControl* control : Options()) {
      TNotifyEvent original = control->OnClick;
      control->OnClick = [this, control, original](TObject* sender) {
        ++Clicks[control];
        if (original) original(sender);
      };
    }
    for (TControl* control : {static_cast<TControl*>(Form1), static_cast<TControl*>(Form1->Label3)}) {
      TMouseMoveEvent original = control->OnMouseMove;
      control->OnMouseMove = [this, control, original](TObject* sender, TShiftState shift, int x, int y) {
        ++Moves[control];
        original(sender, shift, x, y);
      };
    }
  }

  static std::vector<TControl*> Options() {
    return {Form1->CheckBox2,    Form1->CheckBox3,    Form1->CheckBox4,    Form1->CheckBox5,
            Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
  }
  static std::vector<TRadioButton*> SizeButtons() {
    return {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
  }

  // Which handlers ran since the last call, by control name.
  std::map<std::string, int> TakeClicks() {
    std::map<std::string, int> ran;
    for (const auto& [control, count] : Clicks) {
      if (count > 0) ran[control->Name()] = count;
    }
    Clicks.clear();
    return ran;
  }

  // The state a user sees: the control's and its widget's must agree.
  static bool EnabledAsShown(TControl* control) {
    EXPECT_EQ(PeerWidget(control)->isEnabled(), control->Enabled()) << control->Name();
    return control->Enabled();
  }
  static bool CheckedAsShown(TButtonControl* box) {
    EXPECT_EQ(static_cast<QAbstractButton*>(PeerWidget(box))->isChecked(), box->Checked()) << box->Name();
    return box->Checked();
  }
  static std::vector<bool> SizeSelection() {
    std::vector<bool> selected;
    for (TRadioButton* button : SizeButtons()) selected.push_back(CheckedAsShown(button));
    return selected;
  }
  static bool CustomEditsEnabled() {
    const bool width = EnabledAsShown(Form1->Edit3);
    EXPECT_EQ(EnabledAsShown(Form1->Edit4), width) << "width and height edits go together";
    return width;
  }

  std::map<TControl*, int> Clicks;
  std::map<TControl*, int> Moves;
};

// --- check boxes ---------------------------------------------------------------

struct TCheckBoxCase {
  std::string Name;
  TCheckBox* (*Box)();
  std::vector<TControl*> (*Controlled)();
  bool ByUser;
};

std::ostream& operator<<(std::ostream& out, const TCheckBoxCase& item) { return out << item.Name; }

class CheckBoxRuleTest : public OptionRulesTest, public ::testing::WithParamInterface<TCheckBoxCase> {
protected:
  void SetState(TCheckBox* box, bool checked) {
    if (GetParam().ByUser) {
      if (box->Checked() != checked) UserClick(box);
    } else {
      box->SetChecked(checked);
    }
  }
};

// Each change of the box runs its handler once, which enables its controls exactly
// while it is checked; giving it the state it has runs nothing.
TEST_P(CheckBoxRuleTest, HandlerRunsOnEveryChangeAndNeverForTheSameState) {
  TCheckBox* box = GetParam().Box();
  const std::map<std::string, int> once = {{box->Name(), 1}};

  SetState(box, true);
  EXPECT_TRUE(CheckedAsShown(box));
  EXPECT_EQ(TakeClicks(), once);
  for (TControl* control : GetParam().Controlled()) EXPECT_TRUE(EnabledAsShown(control)) << control->Name();

  box->SetChecked(true);
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{}));

  SetState(box, false);
  EXPECT_FALSE(CheckedAsShown(box));
  EXPECT_EQ(TakeClicks(), once);
  for (TControl* control : GetParam().Controlled()) EXPECT_FALSE(EnabledAsShown(control)) << control->Name();

  box->SetChecked(false);
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{}));
  EXPECT_TRUE(Errors.empty());
}

std::vector<TCheckBoxCase> CheckBoxCases() {
  std::vector<TCheckBoxCase> cases;
  for (bool byUser : {false, true}) {
    const std::string how = byUser ? "ByUser" : "ByProgram";
    cases.push_back({"DateCaption" + how, [] { return Form1->CheckBox2; },
                     [] { return std::vector<TControl*>{Form1->Edit1}; }, byUser});
    cases.push_back({"Caption" + how, [] { return Form1->CheckBox3; },
                     [] { return std::vector<TControl*>{Form1->Edit2}; }, byUser});
    cases.push_back({"ResizeImages" + how, [] { return Form1->CheckBox4; },
                     [] {
                       return std::vector<TControl*>{Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3,
                                                     Form1->RadioButton4};
                     },
                     byUser});
    cases.push_back({"Backup" + how, [] { return Form1->CheckBox5; }, [] { return std::vector<TControl*>{}; }, byUser});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Options, CheckBoxRuleTest, ::testing::ValuesIn(CheckBoxCases()),
                         [](const auto& info) { return info.param.Name; });

// The edits are enabled with the text they had, an empty one included.
TEST_F(OptionRulesTest, CaptionEditsKeepTheirTextsWhenEnabled) {
  Form1->Edit1->SetText("");
  Form1->Edit2->SetText("Holiday");
  Form1->CheckBox2->SetChecked(true);
  Form1->CheckBox3->SetChecked(true);
  EXPECT_TRUE(EnabledAsShown(Form1->Edit1));
  EXPECT_EQ(Form1->Edit1->Text(), "");
  EXPECT_EQ(Form1->Edit2->Text(), "Holiday");
}

// The custom edits follow the size buttons alone, never "Resize Images".
TEST_F(OptionRulesTest, ClearingResizeWithCustomSizeLeavesTheCustomEditsEnabled) {
  UserClick(Form1->CheckBox4);
  UserClick(Form1->RadioButton4);
  ASSERT_TRUE(CustomEditsEnabled());
  TakeClicks();

  UserClick(Form1->CheckBox4);
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{{"CheckBox4", 1}}));
  for (TRadioButton* button : SizeButtons()) EXPECT_FALSE(EnabledAsShown(button)) << button->Name();
  EXPECT_TRUE(CustomEditsEnabled());
  EXPECT_EQ(SizeSelection(), (std::vector<bool>{false, false, false, true}));

  UserClick(Form1->CheckBox4);
  for (TRadioButton* button : SizeButtons()) EXPECT_TRUE(EnabledAsShown(button)) << button->Name();
  EXPECT_TRUE(CustomEditsEnabled());
}

TEST_F(OptionRulesTest, CheckingResizeSelectsNoSize) {
  Form1->RadioButton1->SetChecked(false);
  ASSERT_EQ(SizeSelection(), (std::vector<bool>{false, false, false, false}));
  UserClick(Form1->CheckBox4);
  EXPECT_EQ(SizeSelection(), (std::vector<bool>{false, false, false, false}));
  for (TRadioButton* button : SizeButtons()) EXPECT_TRUE(EnabledAsShown(button));
}

// --- size buttons --------------------------------------------------------------

struct TSizeCase {
  int Selected;  // 0 to 3
  bool ByUser;
};

std::ostream& operator<<(std::ostream& out, const TSizeCase& item) {
  return out << "RadioButton" << item.Selected + 1 << (item.ByUser ? "ByUser" : "ByProgram");
}

class SizeButtonRuleTest : public OptionRulesTest, public ::testing::WithParamInterface<TSizeCase> {};

// Selecting a size button clears the others without their handlers and runs its own;
// only the custom size enables the width and height edits.
TEST_P(SizeButtonRuleTest, SelectionClearsSiblingsSilentlyAndRunsItsOwnRule) {
  const int selected = GetParam().Selected;
  const bool custom = selected == 3;
  // Start from the opposite state of the edits, with another button selected.
  Form1->CheckBox4->SetChecked(true);
  SizeButtons()[custom ? 0 : 3]->SetChecked(true);
  ASSERT_EQ(CustomEditsEnabled(), !custom);
  TakeClicks();

  TRadioButton* button = SizeButtons()[static_cast<size_t>(selected)];
  if (GetParam().ByUser) {
    UserClick(button);
  } else {
    button->SetChecked(true);
  }
  std::vector<bool> expected(4, false);
  expected[static_cast<size_t>(selected)] = true;
  EXPECT_EQ(SizeSelection(), expected);
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{{button->Name(), 1}}));
  EXPECT_EQ(CustomEditsEnabled(), custom);

  // Selected again, by the user or the program: it stays selected and nothing runs.
  UserClick(button);
  button->SetChecked(true);
  EXPECT_EQ(SizeSelection(), expected);
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{}));
}

INSTANTIATE_TEST_SUITE_P(Options, SizeButtonRuleTest,
                         ::testing::Values(TSizeCase{0, false}, TSizeCase{1, false}, TSizeCase{2, false},
                                           TSizeCase{3, false}, TSizeCase{0, true}, TSizeCase{1, true},
                                           TSizeCase{2, true}, TSizeCase{3, true}),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

// A size button selects while disabled too: the program may set it at any time.
TEST_F(OptionRulesTest, ProgramSelectsADisabledSizeButton) {
  ASSERT_FALSE(Form1->RadioButton3->Enabled());
  Form1->RadioButton3->SetChecked(true);
  EXPECT_EQ(SizeSelection(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{{"RadioButton3", 1}}));
}

// The user cannot click a disabled size button.
TEST_F(OptionRulesTest, DisabledSizeButtonIgnoresTheUser) {
  UserClick(Form1->RadioButton4);
  EXPECT_EQ(SizeSelection(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{}));
}

// Clearing the selected button only clears it: nothing runs, nothing else is selected.
TEST_F(OptionRulesTest, ClearingTheSelectedSizeFiresNothingAndSelectsNothing) {
  Form1->CheckBox4->SetChecked(true);
  Form1->RadioButton4->SetChecked(true);
  TakeClicks();
  Form1->RadioButton4->SetChecked(false);
  EXPECT_EQ(SizeSelection(), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{}));
  EXPECT_TRUE(CustomEditsEnabled()) << "no rule ran";

  Form1->RadioButton2->SetChecked(false);
  EXPECT_EQ(TakeClicks(), (std::map<std::string, int>{}));
  EXPECT_EQ(SizeSelection(), (std::vector<bool>{false, false, false, false}));
}

// --- hover ---------------------------------------------------------------------

// A mouse move as the window system delivers it: to the deepest widget under the
// point, in its own coordinates.
void MoveMouseOver(QWidget* widget, QPoint local) {
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(widget->mapToGlobal(local)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

void MoveMouseOverForm(QPoint formPoint) {
  QWidget* form = PeerWidget(Form1);
  QWidget* target = form->childAt(formPoint);
  if (!target) target = form;
  MoveMouseOver(target, target->mapFrom(form, formPoint));
}

Qt::CursorShape ShownCursor() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

QColor LabelColour() { return PeerWidget(Form1->Label3)->palette().color(QPalette::WindowText); }

TEST_F(OptionRulesTest, HelpLabelStartsInWindowTextColour) {
  EXPECT_EQ(Form1->Label3->Font().Color, clWindowText);
  EXPECT_EQ(Screen->Cursor(), TCursor::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The hand cursor and the red text stay over every control until the mouse crosses
// the bare background, which gives the default cursor and black text.
TEST_F(OptionRulesTest, HoverOverHelpStaysUntilTheBackgroundIsCrossed) {
  ShowAndActivate();
  MoveMouseOver(PeerWidget(Form1->Label3), QPoint(3, 3));
  EXPECT_EQ(Screen->Cursor(), TCursor::crHandPoint);
  EXPECT_EQ(ShownCursor(), Qt::PointingHandCursor);
  EXPECT_EQ(Form1->Label3->Font().Color, clRed);
  EXPECT_EQ(LabelColour(), QColor(Qt::red));

  for (QPoint overControl : {QPoint(100, 100), QPoint(20, 20), QPoint(400, 150), QPoint(400, 280), QPoint(100, 370)}) {
    MoveMouseOverForm(overControl);
    EXPECT_EQ(Screen->Cursor(), TCursor::crHandPoint) << overControl.x() << "," << overControl.y();
    EXPECT_EQ(Form1->Label3->Font().Color, clRed);
  }
  EXPECT_EQ(Moves[Form1], 0);

  MoveMouseOverForm(QPoint(5, 200));
  EXPECT_EQ(Moves[Form1], 1);
  EXPECT_EQ(Screen->Cursor(), TCursor::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Form1->Label3->Font().Color, clBlack) << "black, not the colour it started with";
  EXPECT_EQ(LabelColour(), QColor(Qt::black));
  EXPECT_TRUE(Errors.empty());
}

struct TPointCase {
  const char* Name;
  QPoint Point;  // in the window's client area
  bool Background;
};

std::ostream& operator<<(std::ostream& out, const TPointCase& item) { return out << item.Name; }

class BackgroundMoveTest : public OptionRulesTest, public ::testing::WithParamInterface<TPointCase> {};

// The window's mouse-move handler runs over the bare background only (a hidden control
// is background), whether the event comes through the control under the mouse or
// straight to the window.
TEST_P(BackgroundMoveTest, FormMouseMoveRunsOnlyOverTheBareBackground) {
  ShowAndActivate();
  MoveMouseOver(PeerWidget(Form1->Label3), QPoint(3, 3));
  MoveMouseOverForm(GetParam().Point);
  EXPECT_EQ(Moves[Form1], GetParam().Background ? 1 : 0);
  MoveMouseOver(FormWidget(), GetParam().Point);
  EXPECT_EQ(Moves[Form1], GetParam().Background ? 2 : 0);
  EXPECT_EQ(Screen->Cursor(), GetParam().Background ? TCursor::crDefault : TCursor::crHandPoint);
  EXPECT_EQ(Form1->Label3->Font().Color, GetParam().Background ? clBlack : clRed);
}

INSTANTIATE_TEST_SUITE_P(Points, BackgroundMoveTest,
                         ::testing::Values(TPointCase{"Background", QPoint(5, 200), true},
                                           TPointCase{"BackgroundUnderHiddenList", QPoint(250, 10), true},
                                           TPointCase{"BackgroundRightOfGo", QPoint(470, 300), true},
                                           TPointCase{"ImageListLabel", QPoint(20, 20), false},
                                           TPointCase{"List", QPoint(100, 100), false},
                                           TPointCase{"CaptionGroup", QPoint(200, 270), false},
                                           TPointCase{"DateEdit", QPoint(240, 285), false},
                                           TPointCase{"ResizeGroup", QPoint(400, 150), false},
                                           TPointCase{"GoButton", QPoint(400, 280), false},
                                           TPointCase{"StatusLine", QPoint(100, 370), false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Moving over "Image List:" before any hover changes nothing: the label keeps its
// starting colour.
TEST_F(OptionRulesTest, MovingOverTheImageListLabelChangesNothing) {
  ShowAndActivate();
  MoveMouseOver(PeerWidget(Form1->Label1), QPoint(2, 2));
  EXPECT_EQ(Moves[Form1], 0);
  EXPECT_EQ(Moves[Form1->Label3], 0);
  EXPECT_EQ(Form1->Label3->Font().Color, clWindowText);
  EXPECT_EQ(Screen->Cursor(), TCursor::crDefault);
}

}  // namespace
