// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CheckablePeers.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QPointer>
#include <QRadioButton>

#include <algorithm>

#include "StdCtrls.h"

namespace {

// Set while a peer shows its control's state: Qt then unchecks an exclusive button's
// siblings by itself, which is the control's doing, not the user's.
int GShowingState = 0;

template <class TQtButton>
class TCheckableWidget : public TQtButton, public TControlLink {
public:
  explicit TCheckableWidget(TButtonControl& box) : TControlLink(box) {}

protected:
  void nextCheckState() override {
    auto* box = static_cast<TButtonControl*>(LinkedControl());
    if (!box) return;
    RunEventHandler([box] {
      if constexpr (std::is_same_v<TQtButton, QRadioButton>) {
        box->SetChecked(true);  // a selected button stays selected
      } else {
        box->SetChecked(!box->Checked());
      }
    });
    // The handler may have freed the control.
    if (LinkedControl()) this->setChecked(box->Checked());
  }

  // Tab enters a group of size buttons at its selected button, as radio groups do on
  // the desktop; the arrow keys then move the selection within the group.
  void focusInEvent(QFocusEvent* event) override {
    if constexpr (std::is_same_v<TQtButton, QRadioButton>) {
      const bool byTab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
      if (byTab && !this->isChecked() && this->parentWidget()) {
        for (auto* sibling : this->parentWidget()->template findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
          if (sibling->isChecked() && sibling->autoExclusive() && sibling->isEnabled() && sibling->isVisible()) {
            sibling->setFocus(event->reason());
            return;
          }
        }
      }
    }
    TQtButton::focusInEvent(event);
  }
};

}  // namespace

TCheckablePeer::TCheckablePeer(TButtonControl& box, QAbstractButton* button) : TWidgetPeer(box, button), FBox(box) {
  // Assistive technology's "toggle" sets the widget's state directly: the control is
  // asked as for a click, and the widget then shows what the control decided.
  QObject::connect(button, &QAbstractButton::toggled, SignalContext(), [this](bool checked) {
    if (GShowingState > 0 || checked == FBox.Checked()) return;
    const QPointer<QObject> alive(SignalContext());
    TButtonControl* box = &FBox;
    const bool radio = dynamic_cast<TRadioButton*>(box) != nullptr;
    // A selected size button stays selected: only selecting reaches its control.
    if (checked || !radio) RunEventHandler([box, checked] { box->SetChecked(checked); });
    if (alive) ApplyOther(TPeerChange::State);
  });
}

QAbstractButton* TCheckablePeer::Button() const { return static_cast<QAbstractButton*>(Widget()); }

void TCheckablePeer::ApplyText() {
  Button()->setText(ToQString(FControl.Text()));
  ApplyBounds();
}

// The desktop's indicator and face can be wider than the design's: the caption may use
// the free room after it, up to the next control on its row or the edge (to the right
// in the description; mirrored with the rest right to left).
void TCheckablePeer::ApplyBounds() {
  int width = FControl.Width();
  const int natural = Button()->sizeHint().width();
  if (natural > width && FControl.Parent()) {
    const int left = FControl.Left();
    int limit = FControl.Parent()->Width() - 4;
    for (int i = 0; i < FControl.Parent()->ControlCount(); ++i) {
      const TControl* other = FControl.Parent()->Controls(i);
      const bool sameRow = other->Top() < FControl.Top() + FControl.Height() && FControl.Top() < other->Top() + other->Height();
      if (other != &FControl && other->Visible() && sameRow && other->Left() > left) limit = std::min(limit, other->Left());
    }
    width = std::max(width, std::min(natural, limit - left));
  }
  Place(QRect(FControl.Left(), FControl.Top(), width, FControl.Height()));
}

void TCheckablePeer::ApplyOther(TPeerChange change) {
  if (change != TPeerChange::State || Button()->isChecked() == FBox.Checked()) return;
  const QSignalBlocker blocker(Button());
  ++GShowingState;
  // Qt keeps the checked button of an exclusive group checked; the control may clear
  // it, so exclusiveness is off for that moment only.
  const bool exclusive = Button()->autoExclusive();
  if (!FBox.Checked()) Button()->setAutoExclusive(false);
  Button()->setChecked(FBox.Checked());
  Button()->setAutoExclusive(exclusive);
  --GShowingState;
}

TCheckBoxPeer::TCheckBoxPeer(TCheckBox& box) : TCheckablePeer(box, new TCheckableWidget<QCheckBox>(box)) {}

// Auto-exclusive, as Qt's radio buttons are by default: that makes them radio buttons
// for assistive technology, and the arrow keys move the selection within the group.
TRadioButtonPeer::TRadioButtonPeer(TRadioButton& button)
    : TCheckablePeer(button, new TCheckableWidget<QRadioButton>(button)) {}
