// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mdMsgCmp.h"

#include "Controls.h"
#include "Windows.h"

// Routes a window's messages to the components registered for it, then to the procedure the window
// had before. AddEntry appends a registration and swaps the window's procedure when needed; from
// then on MsgCmpWndProc looks the window up in the one shared list. TmdMsgComponent drives this
// from AssignWindow, Loaded and its destructor, which empties its entries because the list holds
// bare pointers.
TMsgCmpList& MsgCmpList() {
  static auto* list = new TMsgCmpList();  // deliberately never freed: see the header
  return *list;
}

namespace {
// Makes the registry before any other unit's static objects can make components.
[[maybe_unused]] const TMsgCmpList& GMsgCmpListAtStart = MsgCmpList();

WNDPROC SharedProcedure() { return &MsgCmpWndProc; }
}  // namespace

// Compares only the window, so emptied entries are found too; AddEntry and MsgCmpWndProc rely on
// that to reach a saved procedure after its listener has gone.
int32_t TMsgCmpList::FindEntry(int32_t After, HWND Window) const {
  for (int32_t i = After < -1 ? 0 : After + 1; i < Count(); ++i) {
    if (FItems[static_cast<size_t>(i)]->Window == Window) return i;
  }
  return -1;
}

int32_t TMsgCmpList::AddEntry(TmdMsgComponent* Component, HWND Window) {
  const auto current = reinterpret_cast<WNDPROC>(GetWindowLongA(Window, GWL_WNDPROC));
  int32_t first = FindEntry(-1, Window);
  // Another party replaced the shared procedure since: save that party's instead.
  if (first != -1 && current != SharedProcedure()) first = -1;
  auto entry = std::make_unique<TMsgCmpEntry>();
  entry->Component = Component;
  entry->Window = Window;
  entry->OldWndProc = first == -1 ? current : Items(first).OldWndProc;
  FItems.push_back(std::move(entry));
  // Comes after push_back, so a message that reaches the shared procedure finds an entry holding
  // the procedure to pass it on to.
  if (first == -1) SetWindowLongA(Window, GWL_WNDPROC, reinterpret_cast<intptr_t>(SharedProcedure()));
  return Count() - 1;
}

int32_t TMsgCmpList::DetachEntry(TmdMsgComponent* Component, HWND Window) {
  for (int32_t i = 0; i < Count(); ++i) {
    TMsgCmpEntry& entry = Items(i);
    if (entry.Component == Component && entry.Window == Window) {
      entry.Component = nullptr;
      return i;
    }
  }
  return -1;
}

LRESULT MsgCmpWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMsgCmpList& list = MsgCmpList();
  LRESULT result = 0;
  const TMsgCmpEntry* last = nullptr;
  // Entries are separate allocations and never removed, so `last` survives handlers
  // that register further listeners.
  for (int32_t i = list.FindEntry(-1, Window); i != -1; i = list.FindEntry(i, Window)) {
    const TMsgCmpEntry& entry = list.Items(i);
    // Set before the skip below, so a window whose listeners have all gone still gets its old
    // procedure called.
    last = &entry;
    TmdMsgComponent* component = entry.Component;
    if (!component || component->HasState(csDestroying)) continue;
    TMessage message{Msg, WParam, LParam, result};
    component->Dispatch(message);
    result = message.Result;
  }
  if (last) result = CallWindowProcA(last->OldWndProc, Window, Msg, WParam, LParam);
  return result;
}

TmdMsgComponent::TmdMsgComponent(TComponent* AOwner) : TComponent(AOwner), FOwnerForm(FindOwnerForm(AOwner)) {}

TmdMsgComponent::~TmdMsgComponent() {
  MsgCmpList().DetachEntry(this, FHookedWindow);
  // Entries made through HookWindow and never unhooked would otherwise name a freed
  // component.
  TMsgCmpList& list = MsgCmpList();
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list.Items(i).Component == this) list.Items(i).Component = nullptr;
  }
}

void TmdMsgComponent::Loaded() {
  TComponent::Loaded();
  // Calls SetHookedWindow directly: AssignWindow would return at once, as the window is already
  // the recorded one.
  SetHookedWindow(FHookedWindow);
}

TForm* TmdMsgComponent::FindOwnerForm(TComponent* AComponent) {
  for (TComponent* c = AComponent; c; c = c->Owner()) {
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  }
  return nullptr;
}

void TmdMsgComponent::AssignWindow(HWND Window) {
  if (Window == FHookedWindow) return;
  if (HasState(csLoading)) {
    FHookedWindow = Window;
  } else {
    SetHookedWindow(Window);
  }
}

void TmdMsgComponent::SetHookedWindow(HWND Window) {
  // Moving to another window empties the old entry and appends a new one, so the component becomes
  // the newest listener.
  if (FHookedWindow != 0) MsgCmpList().DetachEntry(this, FHookedWindow);
  FHookedWindow = Window;
  if (Window != 0) MsgCmpList().AddEntry(this, Window);
}

// Hooking the same window twice makes two entries, so each message is dispatched twice and it
// takes two UnhookWindow calls to end it.
void TmdMsgComponent::HookWindow(HWND Window) { MsgCmpList().AddEntry(this, Window); }

void TmdMsgComponent::UnhookWindow(HWND Window) { MsgCmpList().DetachEntry(this, Window); }
