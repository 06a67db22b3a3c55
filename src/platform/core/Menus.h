// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Context menus: a menu holds its items; the control it belongs to shows it.

#include <string>
#include <vector>

#include "Classes.h"

class TMenuItem : public TComponent {
public:
  using TComponent::TComponent;
  ~TMenuItem() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption) { FCaption = caption; }
  // The key that runs the item while the control that shows the menu has the focus,
  // as a key name ("Del", "Ctrl+R"); empty: none. The menu shows it beside the caption.
  const std::string& ShortCut() const { return FShortCut; }
  void SetShortCut(const std::string& shortCut) { FShortCut = shortCut; }
  TNotifyEvent OnClick;
  void Click();

  void SetParentComponent(TComponent* parent) override;
  void ReadProperty(const std::string& name, const std::string& value) override;
  void BindEvent(const std::string& event, const std::string& method, TComponent* root) override;

private:
  friend class TPopupMenu;
  std::string FCaption;
  std::string FShortCut;
  class TPopupMenu* FMenu = nullptr;
};

class TPopupMenu : public TComponent {
public:
  using TComponent::TComponent;
  ~TPopupMenu() override;
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);

private:
  std::vector<TMenuItem*> FItems;
};
