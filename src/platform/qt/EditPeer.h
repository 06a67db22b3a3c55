// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A one-line edit: the user's typing is stored in the control as it happens; read-only
// and tab-stop follow the control. A change of its text reaches assistive technology
// as a text change; the window's status line also as a notification, and a reader
// finds it as the status bar (StatusLine.h). Right to left, an edit's text keeps to
// its right end; the status line stays as it is in every language, a bar across the
// window's foot whose text Qt aligns by the text's own direction.

#include <memory>

#include "StatusLine.h"
#include "WidgetPeer.h"

class QLineEdit;
class TEdit;

class TEditPeer : public TWidgetPeer {
public:
  explicit TEditPeer(TEdit& edit);
  ~TEditPeer() override;

protected:
  QLineEdit* LineEdit() const;
  void ApplyText() override;
  void ApplyColor() override;
  void ApplyOther(TPeerChange change) override;
  void ApplyBounds() override;
  void ApplyVisible() override;
  void ApplyDirection() override;

private:
  TEdit& FEdit;
  std::unique_ptr<TStatusLineAccess> FStatusLine;
};
