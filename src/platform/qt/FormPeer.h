// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The form's window: fixed client size, centred when first shown, focus chain in tab
// order; activation, closing, the help key (F1) and mouse moves over the bare
// background reach the form.

#include <vector>

#include "WidgetPeer.h"

class QAccessibleInterface;
class TForm;
class TWinControl;

// Qt's accessibility factory for a form's widget: a window named by its title; null for
// any other object.
QAccessibleInterface* FormAccessible(const QString& className, QObject* object);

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
