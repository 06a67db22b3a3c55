// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StdCtrls.h"

#include "Menus.h"
#include "SysUtils.h"

// Notifies even when the value is unchanged, unlike the SetChecked methods.
void TEdit::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  Changed(TPeerChange::ReadOnly);
}

void TEdit::ReadProperty(const std::string& name, const std::string& value) {
  if (name == "ReadOnly") {
    SetReadOnly(ReadBoolProperty(name, value));
  } else if (name == "StatusLine") {
    FStatusLine = ReadBoolProperty(name, value);
    Changed(TPeerChange::StatusLine);
  } else {
    TWinControl::ReadProperty(name, value);
  }
}

// An unchanged state returns early, so neither the peer notice nor Click happens. The new state is
// stored before Click, so code run from there reads it.
void TCheckBox::SetChecked(bool checked) {
  if (checked == FChecked) return;
  FChecked = checked;
  Changed(TPeerChange::State);
  Click();
}

// Goes through SetChecked, so a value read here that differs from the current state notifies and
// clicks as any other change does.
void TButtonControl::ReadProperty(const std::string& name, const std::string& value) {
  if (name == "Checked") {
    SetChecked(ReadBoolProperty(name, value));
  } else {
    TWinControl::ReadProperty(name, value);
  }
}

void TRadioButton::SetChecked(bool checked) {
  if (checked == FChecked) return;
  FChecked = checked;
  Changed(TPeerChange::State);
  // Unchecking ends here: it neither clicks nor checks another button of the group.
  if (!checked) return;
  if (Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* sibling = dynamic_cast<TRadioButton*>(Parent()->Controls(i));
      if (sibling && sibling != this && sibling->FChecked) {
        // Set directly rather than through SetChecked; the sibling shows its new state, but only
        // the button being checked clicks.
        sibling->FChecked = false;
        sibling->Changed(TPeerChange::State);
      }
    }
  }
  Click();
}

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner) {
  // The selection stays on its entry while others come and go; it goes with its entry.
  // The focus mark stays on its entry too, and where its entry goes it stays at its
  // place, on the entry that follows (or the new last one).
  FItems.OnEdit = [this](TStringList::TListEdit edit, int index) {
    switch (edit) {
      case TStringList::TListEdit::Added: break;
      case TStringList::TListEdit::Inserted:
        // Inserting at the selected place pushes that entry down: with entry 2 selected, an insert
        // at 2 makes it 3. An index of -1 must stay -1.
        if (FItemIndex >= 0 && index <= FItemIndex) ++FItemIndex;
        if (FCaretIndex >= 0 && index <= FCaretIndex) ++FCaretIndex;
        break;
      case TStringList::TListEdit::Deleted:
        // With entry 4 selected, deleting 1 makes it 3, while deleting 4 leaves nothing selected.
        if (index == FItemIndex) {
          FItemIndex = -1;
        } else if (index < FItemIndex) {
          --FItemIndex;
        }
        // Count is already the new one here. With three entries and the mark on 2, deleting 2
        // leaves a count of 2, so the mark moves to 1; deleting a sole entry takes it from 0 to
        // -1.
        if (index < FCaretIndex || FCaretIndex >= FItems.Count()) --FCaretIndex;
        break;
      case TStringList::TListEdit::Cleared:
        FItemIndex = -1;
        FCaretIndex = -1;
        break;
    }
    // Told after both indices are adjusted, so a peer that reads them gets places in the edited
    // list.
    if (TControlPeer* peer = MadePeer()) peer->ItemsEdited(edit, index);
  };
  FItems.OnChange = [this] { Changed(TPeerChange::Items); };
}

// An index out of range clears the selection. Selecting an entry brings the focus mark along,
// while clearing leaves the mark where it was.
void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= FItems.Count()) index = -1;
  if (index == FItemIndex) return;
  FItemIndex = index;
  if (index >= 0) FCaretIndex = index;
  Changed(TPeerChange::ItemIndex);
}

void TListBox::SetCaretIndex(int index) {
  if (index < -1 || index >= FItems.Count()) index = -1;
  if (index == FCaretIndex) return;
  FCaretIndex = index;
  // The mark has no change kind of its own; it is reported as a selection change is.
  Changed(TPeerChange::ItemIndex);
}

void TListBox::ReadProperty(const std::string& name, const std::string& value) {
  if (name == "ItemHeight") {
    FItemHeight = StrToInt(value);
  } else {
    TWinControl::ReadProperty(name, value);
  }
}

void TListBox::ResolveReference(const std::string& name, TComponent* value) {
  if (name == "PopupMenu") {
    // A component of another type gives null, which leaves the list without a menu.
    FPopupMenu = dynamic_cast<TPopupMenu*>(value);
  } else {
    TWinControl::ResolveReference(name, value);
  }
}

void TListBox::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // The menu can go before the list does, so the pointer is dropped here rather than left
  // dangling.
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TListBox::DispatchByNumber(TMessage& Message) {
  switch (Message.Msg) {
    case LB_SETHORIZONTALEXTENT:
      FHorizontalExtent = static_cast<int>(Message.WParam);
      Changed(TPeerChange::Bounds);
      break;
    case LB_GETHORIZONTALEXTENT:
      Message.Result = FHorizontalExtent;
      break;
    default:
      TWinControl::DispatchByNumber(Message);
  }
}
