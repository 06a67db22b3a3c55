// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The message hook registry: lets a non-visual component listen to the messages of a
// window that belongs to another control. A hooked window's procedure is replaced by
// the shared MsgCmpWndProc, which hands each message to every live component
// registered for that window, oldest first, and then passes it on once to the
// procedure the window had before; the sender gets that procedure's result.
// Listeners never stop a message. Everything runs on the window's thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"
#include "Messages.h"

class TForm;
class TmdMsgComponent;

// One registration. Entries are never taken out: a component that lets go of its window
// only empties Component, so an entry's address stays valid for the program's life.
struct TMsgCmpEntry {
  TmdMsgComponent* Component = nullptr;
  HWND Window = 0;
  WNDPROC OldWndProc = nullptr;
};

// The entries in the order they were made; the list only grows.
class TMsgCmpList {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TMsgCmpEntry& Items(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }

  // The position of the first entry after position After naming Window, or -1.
  // After = -1 starts at the first entry.
  int32_t FindEntry(int32_t After, HWND Window) const;
  // Appends an entry. The first registration for a window (or the first after another
  // party replaced the shared procedure) saves the window's procedure and installs
  // MsgCmpWndProc; later ones copy the procedure saved by the earliest entry for the
  // window, so the shared procedure is never saved and never calls itself.
  int32_t AddEntry(TmdMsgComponent* Component, HWND Window);
  // Empties Component of the first entry naming both; -1 when there is none. The
  // window keeps MsgCmpWndProc.
  int32_t DetachEntry(TmdMsgComponent* Component, HWND Window);

private:
  std::vector<std::unique_ptr<TMsgCmpEntry>> FItems;
};

// The one registry. Made at static initialisation, before any component, and never
// freed: the shared procedure consults it down to a hooked window's last messages,
// which may come while the program exits.
TMsgCmpList& MsgCmpList();

// The shared window procedure installed on hooked windows. A listener's handler may
// send further messages to the same window or register new listeners; each run walks
// the registry by index, re-reading its size.
LRESULT MsgCmpWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);

// Base of components that listen to another control's window. While its owner is being
// loaded it only records the window, and registers when loading ends.
class TmdMsgComponent : public TComponent {
public:
  explicit TmdMsgComponent(TComponent* AOwner);
  // Its owner frees it. Lets go of its registration; the window's procedure stays.
  ~TmdMsgComponent() override;

  void Loaded() override;

  // The nearest TForm among AComponent and its owners (owners, not parent controls).
  static TForm* FindOwnerForm(TComponent* AComponent);

  TForm* OwnerForm() const { return FOwnerForm; }
  HWND HookedWindow() const { return FHookedWindow; }

protected:
  // Chooses the window to listen to: nothing when it is the one recorded; only records
  // it while loading; otherwise moves the registration (0: none).
  void AssignWindow(HWND Window);

  virtual void SetHookedWindow(HWND Window);
  // For descendants that listen to further windows; neither touches FHookedWindow. A
  // window hooked here is let go at the latest when the component is destroyed.
  virtual void HookWindow(HWND Window);
  virtual void UnhookWindow(HWND Window);

  TForm* FOwnerForm = nullptr;
  HWND FHookedWindow = 0;
};
