// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Menus.h"

#include <algorithm>

#include "SysUtils.h"

// Keeps a menu's item list and each item's pointer to its menu in step, so that either may be
// destroyed first. A dying item takes itself off the list; a dying menu clears its items'
// pointers.
TMenuItem::~TMenuItem() {
  if (FMenu) FMenu->Remove(this);
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  auto* menu = dynamic_cast<TPopupMenu*>(parent);
  if (!menu) throw Exception(Name() + " can only be placed in a menu");
  menu->Add(this);
}

void TMenuItem::ReadProperty(const std::string& name, const std::string& value) {
  if (name == "Caption") {
    FCaption = value;
  } else if (name == "ShortCut") {
    FShortCut = value;
  } else {
    TComponent::ReadProperty(name, value);
  }
}

void TMenuItem::BindEvent(const std::string& event, const std::string& method, TComponent* root) {
  if (event == "OnClick") {
    OnClick = RequireMethod(root->FindNotifyMethod(method), method);
  } else {
    TComponent::BindEvent(event, method, root);
  }
}

TPopupMenu::~TPopupMenu() {
  // Without this, an item that outlives the menu would call Remove on a destroyed object.
  for (TMenuItem* item : FItems) item->FMenu = nullptr;
}

void TPopupMenu::Add(TMenuItem* item) {
  // Adding an item again, even to the same menu, moves it to the end, so no list holds it twice.
  if (item->FMenu) item->FMenu->Remove(item);
  FItems.push_back(item);
  item->FMenu = this;
}

void TPopupMenu::Remove(TMenuItem* item) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
  item->FMenu = nullptr;
}
