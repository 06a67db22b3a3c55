// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Peers made for each control kind from the one registration table, and the widgets'
// lifetime: a widget goes with its control, by the event loop, so a handler may free
// the control whose widget is still delivering its event.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "Application.h"
#include "Controls.h"
#include "QtPeers.h"
#include "StdCtrls.h"
#include "WidgetPeer.h"

namespace {

class TProgramForm : public TForm {
public:
  using TForm::TForm;
};

// A control with no look of its own, as the window's hidden image control.
class TUnshownControl : public TControl {
public:
  using TControl::TControl;
};

class PeerLifetimeTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallQtPeers();
    RegisterStandardControls();
  }
  void TearDown() override {
    if (FForm) FForm->Free();
    SetPeerFactory(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <class T>
  T* Make() {
    auto* control = new T(FForm);
    control->SetParent(FForm);
    return control;
  }

  static void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  TForm* FForm = new TProgramForm(nullptr);
};

// A kind without a look of its own inherits its base's: the program's form is a
// window, a button with a picture a push button; a plain control has none.
TEST_F(PeerLifetimeTest, EachKindGetsItsPeerAndSubclassesTheirBases) {
  QWidget* window = PeerWidget(FForm);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_NE(qobject_cast<QPushButton*>(PeerWidget(Make<TBitBtn>())), nullptr);
  EXPECT_NE(qobject_cast<QLabel*>(PeerWidget(Make<TLabel>())), nullptr);
  auto* radio = qobject_cast<QRadioButton*>(PeerWidget(Make<TRadioButton>()));
  ASSERT_NE(radio, nullptr);
  EXPECT_TRUE(radio->autoExclusive()) << "a radio button to assistive technology";
  EXPECT_EQ(PeerWidget(Make<TUnshownControl>()), nullptr);
  EXPECT_EQ(PeerWidget(FForm->Controls(0))->parentWidget(), window) << "owned by its parent's widget";
}

// The button's widget is inside its click when the handler frees the control: the
// widget hides at once and is deleted once the event loop runs.
TEST_F(PeerLifetimeTest, ControlFreedByItsOwnClickHandler) {
  auto* button = Make<TButton>();
  FForm->Show();
  bool freed = false;
  // The handler goes with its control: nothing of it is touched after the Free.
  button->OnClick = [&freed, button](TObject*) {
    freed = true;
    button->Free();
  };
  QPointer<QWidget> widget = PeerWidget(button);
  ASSERT_NE(widget, nullptr);
  static_cast<QPushButton*>(widget.data())->click();
  EXPECT_TRUE(freed);
  ASSERT_NE(widget, nullptr) << "not deleted inside its own event";
  EXPECT_FALSE(widget->isVisible());
  static_cast<QPushButton*>(widget.data())->click();  // reaches no control any more
  RunDeferredDeletes();
  EXPECT_EQ(widget, nullptr);
}

// Every widget is drawn in the window's own face at the control's size, whatever sans
// face the desktop prefers, so labels that size themselves to it keep their height.
TEST_F(PeerLifetimeTest, WidgetsUseTheWindowsOwnFace) {
  auto* label = Make<TLabel>();
  label->SetText("Image List:");
  for (QWidget* widget : {PeerWidget(FForm), PeerWidget(label)}) {
    ASSERT_NE(widget, nullptr);
    const QFontInfo face(widget->font());
    EXPECT_EQ(face.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(face.pointSize(), label->Font().Size);
  }
}

TEST_F(PeerLifetimeTest, FreedFormTakesItsWidgetsWithIt) {
  auto* label = Make<TLabel>();
  FForm->Show();
  QPointer<QWidget> window = PeerWidget(FForm);
  QPointer<QWidget> child = PeerWidget(label);
  FForm->Free();
  FForm = nullptr;
  EXPECT_FALSE(window->isVisible());
  RunDeferredDeletes();
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(child, nullptr);
}

}  // namespace
