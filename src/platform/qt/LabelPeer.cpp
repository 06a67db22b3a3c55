// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LabelPeer.h"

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

protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    TControl* control = LinkedControl();
    // A label without a handler lets the move through to the form's background.
    if (!control || !control->OnMouseMove) {
      event->ignore();
      return;
    }
    const TShiftState shift = ShiftOf(event);
    const QPoint pos = event->position().toPoint();
    RunEventHandler([&] { control->MouseMove(shift, pos.x(), pos.y()); });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    TControl* control = LinkedControl();
    if (control && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      RunEventHandler([control] { control->Click(); });
    }
  }
};

}  // namespace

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
  Widget()->setGeometry(left, FControl.Top(), width, std::max(FControl.Height(), natural.height()));
}
