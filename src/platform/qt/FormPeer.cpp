// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormPeer.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <utility>

#include "StdCtrls.h"

namespace {

class TFormWidget : public QWidget, public TControlLink {
public:
  explicit TFormWidget(TForm& form) : QWidget(nullptr, WindowFlags()), TControlLink(form) { setMouseTracking(true); }

  static Qt::WindowFlags WindowFlags() {
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  }

protected:
  TForm* Form() const { return static_cast<TForm*>(LinkedControl()); }

  bool event(QEvent* event) override {
    // The form's activation fires when it first becomes the application's active form;
    // the error box is no form, and other applications don't count.
    if (event->type() == QEvent::WindowActivate && !FActivated && Form()) {
      FActivated = true;
      RunEventHandler([form = Form()] { form->Activate(); });
    }
    return QWidget::event(event);
  }

  void closeEvent(QCloseEvent* event) override {
    // The window stays until the running handler has returned; the application
    // frees it when its message loop ends.
    event->ignore();
    if (TForm* form = Form()) RunEventHandler([form] { form->Close(); });
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    // Only the bare background counts, not a control that passed the event on.
    TForm* form = Form();
    if (!form || childAt(event->position().toPoint())) return;
    const TShiftState shift = ShiftOf(event);
    const QPoint pos = DescribedPoint(*this, event->position().toPoint());
    RunEventHandler([&] { form->FormMouseMove(shift, pos.x(), pos.y()); });
  }

private:
  bool FActivated = false;
};

// When a menu of the window opens, the window system gives the menu the keyboard
// focus, and gives it back to the window when the menu closes. Qt would tell
// assistive technology each time that the window became active again: a screen reader
// would leave the open menu for the window, and announce the window anew after it.
// The window stays the active window all along, so neither change is passed on; when
// the menu has closed, the reader is told instead where the focus is, as after any
// other move of the focus. A return from another program (Qt's active window was
// none meanwhile) is told as usual.
class TMenuFocusFilter : public QObject {
public:
  explicit TMenuFocusFilter(QWidget* window) : QObject(window), FWindow(window) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!event->spontaneous() || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)) return false;
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
      if (event->type() == QEvent::FocusOut) FInMenu = true;
      return true;
    }
    const bool backFromMenu = std::exchange(FInMenu, false) && event->type() == QEvent::FocusIn &&
                              QApplication::activeWindow() == FWindow;
    if (backFromMenu) QTimer::singleShot(0, this, &TellFocus);
    return backFromMenu;
  }

private:
  // The focused control, or the entry with the focus in a list.
  static void TellFocus() {
    QAccessibleInterface* focus = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    if (!focus) return;
    if (QAccessibleInterface* child = focus->focusChild()) focus = child;
    QAccessibleEvent told(focus, QAccessible::Focus);
    QAccessible::updateAccessibility(&told);
  }

  QWidget* const FWindow;
  bool FInMenu = false;
};

}  // namespace

// A form is a window to assistive technology, named by its title; Qt would present a
// bare top-level widget as a filler. Qt owns the interface it is given.
QAccessibleInterface* FormAccessible(const QString&, QObject* object) {
  if (auto* widget = dynamic_cast<TFormWidget*>(object)) return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

TFormPeer::TFormPeer(TForm& form)
    : TWidgetPeer(form, new TFormWidget(form)), FForm(form), FMenuFocusFilter(new TMenuFocusFilter(FWidget)) {
  // The desktop's help key, wherever the focus is in the window.
  auto* help = new QShortcut(QKeySequence::HelpContents, FWidget.data());
  QObject::connect(help, &QShortcut::activated, SignalContext(), [this] {
    TForm* form = &FForm;
    RunEventHandler([form] { form->Help(); });
  });
}

void TFormPeer::ApplyText() { FWidget->setWindowTitle(ToQString(FControl.Text())); }

// Sizes are in the desktop's device-independent pixels: at 200 % the window is twice
// as large on the screen and every text is drawn at twice the resolution.
void TFormPeer::ApplyBounds() { FWidget->setFixedSize(FControl.Width(), FControl.Height()); }

void TFormPeer::ApplyVisible() {
  if (!FForm.Showing() || FWidget->isVisible()) return;
  ApplyTabOrder();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    FWidget->move(area.center() - QPoint(FControl.Width() / 2, FControl.Height() / 2));
  }
  FWidget->show();
  if (QWindow* window = FWidget->windowHandle()) window->installEventFilter(FMenuFocusFilter);
  FWidget->raise();
  // Asks for activation, so the form activates also without a window manager.
  FWidget->activateWindow();
}

// A group box takes its turn for its children, in their own tab order.
void TFormPeer::CollectTabOrder(TWinControl& parent, std::vector<QWidget*>& chain) {
  for (TControl* child : parent.TabOrderedControls()) {
    auto* win = dynamic_cast<TWinControl*>(child);
    QWidget* widget = PeerWidget(child);
    if (!win || !widget || !child->Visible()) continue;
    if (dynamic_cast<TGroupBox*>(child)) {
      CollectTabOrder(*win, chain);
    } else if (win->TabStop()) {
      chain.push_back(widget);
    }
  }
}

void TFormPeer::ApplyTabOrder() {
  std::vector<QWidget*> chain;
  CollectTabOrder(FForm, chain);
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  if (!chain.empty()) chain.front()->setFocus(Qt::OtherFocusReason);
}
