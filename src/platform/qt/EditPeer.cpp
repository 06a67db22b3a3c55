// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EditPeer.h"

#include <QGuiApplication>
#include <QLineEdit>

#include "StdCtrls.h"

// Shows an edit control as a QLineEdit and carries changes both ways. Typing goes to the control
// through textEdited, which Qt emits for user edits but not for setText, so ApplyText starts no
// loop. The Apply methods copy the control's state to the widget, and once FStatusLine exists,
// text, bounds and visibility changes are passed to it too.
TEditPeer::TEditPeer(TEdit& edit) : TWidgetPeer(edit, new QLineEdit), FEdit(edit) {
  QObject::connect(LineEdit(), &QLineEdit::textEdited, SignalContext(),
                   [this](const QString& text) { FEdit.SetTextFromUser(ToBytes(text)); });
}

TEditPeer::~TEditPeer() = default;

QLineEdit* TEditPeer::LineEdit() const { return static_cast<QLineEdit*>(Widget()); }

// QLineEdit tells assistive technology of every change of its text itself.
void TEditPeer::ApplyText() {
  // Setting equal text would still move the cursor to the end and drop the undo history.
  if (ToBytes(LineEdit()->text()) == FControl.Text()) return;
  LineEdit()->setText(ToQString(FControl.Text()));
  if (FStatusLine) FStatusLine->TextChanged(LineEdit()->text());
}

void TEditPeer::ApplyBounds() {
  TWidgetPeer::ApplyBounds();
  if (FStatusLine) FStatusLine->FollowLine();
}

void TEditPeer::ApplyVisible() {
  TWidgetPeer::ApplyVisible();
  if (FStatusLine) FStatusLine->FollowLine();
}

void TEditPeer::ApplyDirection() {
  if (FEdit.StatusLine()) {
    Widget()->setLayoutDirection(Qt::LeftToRight);
    return;
  }
  // Without AlignAbsolute, Qt would mirror AlignRight to the left in a right-to-left widget.
  const Qt::Alignment horizontal = Widget()->isRightToLeft() ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft;
  LineEdit()->setAlignment(horizontal | (LineEdit()->alignment() & Qt::AlignVertical_Mask));
}

void TEditPeer::ApplyColor() {
  if (FControl.Color() == clBtnFace) return;  // the edit's own colour
  QPalette palette = Widget()->palette();
  palette.setColor(QPalette::Base, SystemColor(FControl.Color(), QGuiApplication::palette()));
  Widget()->setPalette(palette);
}

void TEditPeer::ApplyOther(TPeerChange change) {
  if (change == TPeerChange::ReadOnly) LineEdit()->setReadOnly(FEdit.ReadOnly());
  // Without a tab stop, a click still gives focus.
  if (change == TPeerChange::TabStop) Widget()->setFocusPolicy(FEdit.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
  // Built once; direction and bounds are then reapplied, as earlier calls ran without it.
  if (change == TPeerChange::StatusLine && FEdit.StatusLine() && !FStatusLine) {
    FStatusLine = std::make_unique<TStatusLineAccess>(*LineEdit());
    ApplyDirection();
    ApplyBounds();
  }
}
