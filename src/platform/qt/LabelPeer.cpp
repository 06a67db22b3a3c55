// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LabelPeer.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

#include "StdCtrls.h"

namespace {

class TLabelWidget : public QLabel, public TControlLink {
public:
  explicit TLabelWidget(TControl& control) : TControlLink(control) {
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
  }

  bool Clickable() const { return LinkedControl() && LinkedControl()->OnClick; }
  void Click() {
    if (TControl* control = LinkedControl()) RunEventHandler([control] { control->Click(); });
  }

protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    TControl* control = LinkedControl();
    // A label without a handler lets the move through to the form's background.
    if (!control || !control->OnMouseMove) {
      event->ignore();
      return;
    }
    const TShiftState shift = ShiftOf(event);
    const QPoint pos = DescribedPoint(*this, event->position().toPoint());
    RunEventHandler([&] { control->MouseMove(shift, pos.x(), pos.y()); });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
  }
};

// A label is named by its text. One that does something when clicked is a link to
// assistive technology, and its "press" action is the click. Asked each time: the
// handler may be set after a reader first met the label.
class TLabelAccessible : public QAccessibleWidget {
public:
  explicit TLabelAccessible(TLabelWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QAccessible::Role role() const override { return Label()->Clickable() ? QAccessible::Link : QAccessible::StaticText; }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return Label()->text();
    return QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override {
    return Label()->Clickable() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && Label()->isEnabled()) Label()->Click();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  TLabelWidget* Label() const { return static_cast<TLabelWidget*>(widget()); }
};

}  // namespace

QAccessibleInterface* LabelAccessible(const QString&, QObject* object) {
  if (auto* label = dynamic_cast<TLabelWidget*>(object)) return new TLabelAccessible(label);
  return nullptr;
}

TLabelPeer::TLabelPeer(TLabel& label) : TWidgetPeer(label, new TLabelWidget(label)) {}

void TLabelPeer::ApplyText() {
  static_cast<QLabel*>(Widget())->setText(ToQString(FControl.Text()));
  ApplyBounds();
}

void TLabelPeer::ApplyBounds() {
  const QSize natural = Widget()->sizeHint();
  const int width = std::max(FControl.Width(), natural.width());
  // A longer text (a translation) that would pass the parent's right edge grows to the
  // left instead, keeping the label's right end where the design put it.
  int left = FControl.Left();
  if (FControl.Parent() && left + width > FControl.Parent()->Width()) {
    left = std::max(0, FControl.Left() + FControl.Width() - width);
  }
  Place(QRect(left, FControl.Top(), width, std::max(FControl.Height(), natural.height())));
}

// Right to left, a label's text keeps to its right end whatever script it is in, as
// the window's other texts do; Qt would align it by the text's own direction.
void TLabelPeer::ApplyDirection() {
  auto* label = static_cast<QLabel*>(Widget());
  const Qt::Alignment horizontal = label->isRightToLeft() ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft;
  label->setAlignment(horizontal | (label->alignment() & Qt::AlignVertical_Mask));
}
