// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A list with single selection and the control's context menu. The menu opens on a
// right click (without selecting: it acts on the entry selected before), on the Menu
// key and on Shift+F10 (at the selected entry, or the list's corner); a menu item's
// short-cut key runs it while the list has the focus. The list marks its focus, and
// it is a drop target of files for its window. The list's current entry is the
// control's focus mark, its selection the control's selected entry: after the
// selected entry is removed the entry that took its place is current, unselected, and
// a screen reader hears it.

#include "WidgetPeer.h"

class QListWidget;
class TListBox;

class TListBoxPeer : public TWidgetPeer {
public:
  explicit TListBoxPeer(TListBox& list);

protected:
  QListWidget* ListWidget() const;
  void ApplyBounds() override;
  void ApplyOther(TPeerChange change) override;

private:
  void ApplySelection();
  // Tells the control what the user did to the list's selection or current entry.
  template <class TChange>
  void FromUser(TChange change);

  TListBox& FList;
  bool FApplying = false;
};
