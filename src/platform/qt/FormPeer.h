// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The form's window: fixed client size, centred when first shown, focus chain in tab
// order; activation, closing, the help key (F1) and mouse moves over the bare
// background reach the form.

#include <vector>

#include "WidgetPeer.h"

class TForm;
class TWinControl;

class TFormPeer : public TWidgetPeer {
public:
  explicit TFormPeer(TForm& form);

protected:
  void ApplyText() override;
  void ApplyBounds() override;
  void ApplyVisible() override;

private:
  void CollectTabOrder(TWinControl& parent, std::vector<QWidget*>& chain);
  void ApplyTabOrder();

  TForm& FForm;
  QObject* FMenuFocusFilter;  // owned by the window's widget
};
