// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The standard controls, with the event rules the program relies on: a check box's
// click runs on every change of its state, also a programmatic one, never when given
// the state it has; selecting a radio button clears its siblings silently and then
// runs its own click; clearing one fires nothing and selects nothing.

#include <string>

#include "Classes.h"
#include "Controls.h"

class TPopupMenu;

class TLabel : public TControl {
public:
  using TControl::TControl;
  std::type_index ShownAs() const override { return typeid(TLabel); }
};

class TEdit : public TWinControl {
public:
  using TWinControl::TWinControl;
  std::type_index ShownAs() const override { return typeid(TEdit); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);
  // The window's status line: a screen reader finds it as the status bar and hears
  // each change of its text, paced, wherever the user's focus is.
  bool StatusLine() const { return FStatusLine; }
  void ReadProperty(const std::string& name, const std::string& value) override;

private:
  bool FReadOnly = false;
  bool FStatusLine = false;
};

class TButton : public TWinControl {
public:
  using TWinControl::TWinControl;
  std::type_index ShownAs() const override { return typeid(TButton); }
};

// Shown as a plain button: it carries no picture.
class TBitBtn : public TButton {
public:
  using TButton::TButton;
};

class TGroupBox : public TWinControl {
public:
  using TWinControl::TWinControl;
  std::type_index ShownAs() const override { return typeid(TGroupBox); }
};

// A control with a checked state; the kinds differ in what a change of it does.
class TButtonControl : public TWinControl {
public:
  using TWinControl::TWinControl;
  bool Checked() const { return FChecked; }
  virtual void SetChecked(bool checked) = 0;
  void ReadProperty(const std::string& name, const std::string& value) override;

protected:
  bool FChecked = false;
};

class TCheckBox : public TButtonControl {
public:
  using TButtonControl::TButtonControl;
  void SetChecked(bool checked) override;
  std::type_index ShownAs() const override { return typeid(TCheckBox); }
};

class TRadioButton : public TButtonControl {
public:
  using TButtonControl::TButtonControl;
  void SetChecked(bool checked) override;
  std::type_index ShownAs() const override { return typeid(TRadioButton); }
};

class TListBox : public TWinControl {
public:
  explicit TListBox(TComponent* AOwner);
  std::type_index ShownAs() const override { return typeid(TListBox); }

  // The entries; every change shows at once.
  TStringList& Items() { return FItems; }
  const TStringList& Items() const { return FItems; }
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  bool Selected(int index) const { return index == FItemIndex && index >= 0; }
  // The entry with the focus mark, where the keys act from: the selected entry, or
  // after the selected one was removed, the entry that took its place (the new last
  // one at the end), unselected. -1: none.
  int CaretIndex() const { return FCaretIndex; }
  // The user moved the focus mark without changing the selection.
  void SetCaretIndex(int index);
  int ItemHeight() const { return FItemHeight; }
  int HorizontalExtent() const { return FHorizontalExtent; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }

  void ReadProperty(const std::string& name, const std::string& value) override;
  void ResolveReference(const std::string& name, TComponent* value) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void DispatchByNumber(TMessage& Message) override;

private:
  TStringList FItems;
  int FItemIndex = -1;
  int FCaretIndex = -1;
  int FItemHeight = 13;
  int FHorizontalExtent = 0;
  TPopupMenu* FPopupMenu = nullptr;
};
