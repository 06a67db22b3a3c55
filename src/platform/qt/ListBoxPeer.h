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
//
// The rows follow the control's edits one by one: an entry added or inserted is one
// inserted row, a removed entry one removed row, a cleared list one reset. What an
// update (BeginUpdate to EndUpdate) did reaches Qt at its end, as one inserted or
// removed run of rows where that is what it came to (the list filled at start, a drop
// merged in front of the entries kept), so assistive technology hears one change of
// the list, not one per entry, and no edit costs what the whole list costs.

#include <optional>

#include "WidgetPeer.h"

class QListWidget;
class TListBox;

class TListBoxPeer : public TWidgetPeer {
public:
  explicit TListBoxPeer(TListBox& list);
  void ItemsEdited(TStringList::TListEdit edit, int index) override;

protected:
  QListWidget* ListWidget() const;
  void ApplyBounds() override;
  void ApplyOther(TPeerChange change) override;

private:
  // An update's edits so far: entries before Lo and the last TailKept entries are rows
  // Qt shows already; the rows between were replaced.
  struct TPendingRows {
    int Lo;
    int TailKept;
  };
  void FollowEdit(TStringList::TListEdit edit, int index);
  void ApplyPendingRows(TPendingRows pending);
  // The control's entries [from, to) shown as the rows from `from` on: one insertion.
  void InsertRows(int from, int to);
  // One removal. The focus mark and the selection leave the rows first, so Qt moves
  // neither by itself (it would select the next entry): to where the control has them
  // after its one edit, or nowhere until an update's end.
  void RemoveRows(int at, int count, bool oneEdit);
  bool ShowsEntry(int row, int index) const;
  // Rows at or after `shiftedFrom` are `shift` further down in Qt than in the control
  // (rows about to be removed).
  void ApplySelection(int shiftedFrom = 0, int shift = 0);
  // Tells the control what the user did to the list's selection or current entry.
  template <class TChange>
  void FromUser(TChange change);

  TListBox& FList;
  // Set while the list widget and the control are brought into step: what either side
  // reports meanwhile is that same change coming back, not news.
  bool FIgnoringEchoes = false;
  std::optional<TPendingRows> FPending;
};
