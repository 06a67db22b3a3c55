// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Check boxes and radio buttons. The control decides the state: a click asks it, and
// it tells the widget back. Radio buttons stay exclusive for Qt, so assistive
// technology sees radio buttons; the control may still clear every one of a group.

#include "WidgetPeer.h"

class QAbstractButton;
class TButtonControl;
class TCheckBox;
class TRadioButton;

class TCheckablePeer : public TWidgetPeer {
public:
  TCheckablePeer(TButtonControl& box, QAbstractButton* button);

protected:
  QAbstractButton* Button() const;
  void ApplyText() override;
  void ApplyBounds() override;
  void ApplyOther(TPeerChange change) override;

private:
  TButtonControl& FBox;
};

class TCheckBoxPeer : public TCheckablePeer {
public:
  explicit TCheckBoxPeer(TCheckBox& box);
};

class TRadioButtonPeer : public TCheckablePeer {
public:
  explicit TRadioButtonPeer(TRadioButton& button);
};
