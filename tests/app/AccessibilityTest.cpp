// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window to assistive technology, in-process through Qt's accessibility
// interfaces: every control's role, name and description, the size buttons as radio
// buttons with their checked state under the window's own selection rules, and the
// actions a screen reader offers. The same view from outside, over AT-SPI, with the
// status line's text changes (Qt tells of those only to a live bus), is
// scripts/check-accessibility.sh.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMenu>

#include <ostream>
#include <string>
#include <vector>

#include "AppTestSupport.h"

namespace {

using apptest::TAppTest;

struct TAccessibleRow {
  const char* Control;
  QAccessible::Role Role;
  const char* Name;
  const char* Description = "";
};

std::ostream& operator<<(std::ostream& out, const TAccessibleRow& row) { return out << row.Control; }

// Every control a screen reader meets, in the order of the window's description.
const TAccessibleRow AccessibleTable[] = {
    {"Label1", QAccessible::StaticText, "Image List:"},
    {"Label3", QAccessible::Link, "[Help]", "Click here for Help"},
    {"ListBox1", QAccessible::List, "Image List", "Drag JPG files here"},
    {"GroupBox1", QAccessible::Grouping, "Caption Settings:"},
    {"CheckBox2", QAccessible::CheckBox, "Add a Date Caption - Date Format:"},
    {"Edit1", QAccessible::EditableText, "Date Format"},
    {"CheckBox3", QAccessible::CheckBox, "Add a Caption:"},
    {"Edit2", QAccessible::EditableText, "Caption"},
    {"GroupBox2", QAccessible::Grouping, "Resize settings:"},
    {"Label2", QAccessible::StaticText, "x"},
    {"RadioButton1", QAccessible::RadioButton, "640 x 480  (small)"},
    {"RadioButton2", QAccessible::RadioButton, "800 x 600  (medium)"},
    {"RadioButton3", QAccessible::RadioButton, "1024 x 768  (large)"},
    {"RadioButton4", QAccessible::RadioButton, "Custom Size: (W x H)"},
    {"Edit3", QAccessible::EditableText, "Width"},
    {"Edit4", QAccessible::EditableText, "Height"},
    {"CheckBox4", QAccessible::CheckBox, "Resize Images"},
    {"BitBtn1", QAccessible::Button, "GO!"},
    {"BitBtn2", QAccessible::Button, "Exit"},
    {"Edit5", QAccessible::EditableText, "Status"},
    {"CheckBox5", QAccessible::CheckBox, "Backup Original Image"},
};

QAccessibleInterface* AccessibleOf(TControl* control) {
  return QAccessible::queryAccessibleInterface(PeerWidget(control));
}

class AccessibleTableTest : public TAppTest, public ::testing::WithParamInterface<TAccessibleRow> {};

TEST_P(AccessibleTableTest, ControlHasItsRoleNameAndDescription) {
  const TAccessibleRow& row = GetParam();
  StartApp();
  ShowAndActivate();
  auto* control = dynamic_cast<TControl*>(Form1->FindComponent(row.Control));
  ASSERT_NE(control, nullptr);
  QAccessibleInterface* accessible = AccessibleOf(control);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), row.Role);
  EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), row.Name);
  EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), row.Description);
  EXPECT_EQ(accessible->parent(), AccessibleOf(control->Parent())) << "reached from its parent";
  EXPECT_FALSE(accessible->state().invisible);
}

INSTANTIATE_TEST_SUITE_P(Form1, AccessibleTableTest, ::testing::ValuesIn(AccessibleTable),
                         [](const auto& info) { return std::string(info.param.Control); });

class AccessibilityTest : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    StartApp();
    ShowAndActivate();
  }

  static std::vector<TRadioButton*> SizeButtons() {
    return {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
  }

  // The size buttons as a screen reader hears them: all radio buttons, and which are
  // checked.
  static std::vector<bool> HeardSelection() {
    std::vector<bool> checked;
    for (TRadioButton* button : SizeButtons()) {
      QAccessibleInterface* accessible = AccessibleOf(button);
      EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << button->Name();
      EXPECT_TRUE(accessible->state().checkable) << button->Name();
      checked.push_back(accessible->state().checked);
    }
    return checked;
  }
};

TEST_F(AccessibilityTest, WindowIsAFrameNamedByItsTitle) {
  QAccessibleInterface* window = AccessibleOf(Form1);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Quorvel Free - V2.2 - By Tandrel.");
}

// The buttons stay radio buttons through every rule of the window: selection by the
// user and by the program, clearing that leaves none selected, a disabled button that
// the user cannot select.
TEST_F(AccessibilityTest, SizeButtonsStayRadioButtonsThroughTheSelectionRules) {
  Form1->CheckBox4->SetChecked(true);
  UserClick(Form1->RadioButton3);
  EXPECT_EQ(HeardSelection(), (std::vector<bool>{false, false, true, false}));
  Form1->RadioButton2->SetChecked(true);
  EXPECT_EQ(HeardSelection(), (std::vector<bool>{false, true, false, false}));
  Form1->RadioButton2->SetChecked(false);
  EXPECT_EQ(HeardSelection(), (std::vector<bool>{false, false, false, false})) << "clearing leaves none";
  EXPECT_FALSE(Form1->RadioButton2->Checked());
  UserClick(Form1->RadioButton4);
  EXPECT_EQ(HeardSelection(), (std::vector<bool>{false, false, false, true}));
  Form1->CheckBox4->SetChecked(false);
  UserClick(Form1->RadioButton1);
  EXPECT_EQ(HeardSelection(), (std::vector<bool>{false, false, false, true})) << "a disabled button is not selected";
  EXPECT_TRUE(Form1->RadioButton4->Checked());
}

// What a screen reader offers on a check box or a size button is "toggle": it goes
// through the control, which decides, and its click handler runs as for a user's click.
TEST_F(AccessibilityTest, ToggleActionGoesThroughTheControl) {
  QAccessibleActionInterface* resize = AccessibleOf(Form1->CheckBox4)->actionInterface();
  ASSERT_NE(resize, nullptr);
  ASSERT_TRUE(resize->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  resize->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(Form1->CheckBox4->Checked());
  EXPECT_TRUE(Form1->RadioButton2->Enabled()) << "the check box's rule ran";

  QAccessibleActionInterface* medium = AccessibleOf(Form1->RadioButton2)->actionInterface();
  ASSERT_NE(medium, nullptr);
  medium->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(Form1->RadioButton2->Checked());
  EXPECT_FALSE(Form1->RadioButton1->Checked());
  EXPECT_EQ(HeardSelection(), (std::vector<bool>{false, true, false, false}));
  medium->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(HeardSelection(), (std::vector<bool>{false, true, false, false})) << "a selected button stays selected";

  resize->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(Form1->CheckBox4->Checked());
  EXPECT_FALSE(Form1->RadioButton2->Enabled());
  EXPECT_EQ(static_cast<QAbstractButton*>(PeerWidget(Form1->CheckBox4))->isChecked(), false);
}

}  // namespace
