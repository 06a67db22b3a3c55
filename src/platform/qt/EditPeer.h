// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A one-line edit: the user's typing is stored in the control as it happens; read-only
// and tab-stop follow the control. A change of its text reaches assistive technology
// as a text change, so a screen reader can follow the status line.

#include "WidgetPeer.h"

class QLineEdit;
class TEdit;

class TEditPeer : public TWidgetPeer {
public:
  explicit TEditPeer(TEdit& edit);

protected:
  QLineEdit* LineEdit() const;
  void ApplyText() override;
  void ApplyColor() override;
  void ApplyOther(TPeerChange change) override;

private:
  TEdit& FEdit;
};
