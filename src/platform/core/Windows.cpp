// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Windows.h"

#include <unordered_map>

namespace {

// Keeps one table from handle to window entry and delivers messages through it. CreateWindowHandle
// adds an entry, SendMessageA looks it up and runs the procedure it holds at that moment, and
// DestroyWindowHandle sends the two last messages before erasing it. A handle that is not in the
// table gives 0 or false, or is ignored, instead of raising an error.
struct TWindowEntry {
  WNDPROC Procedure = nullptr;
  void* UserData = nullptr;
  bool AcceptsDrops = false;
};

// Handles are never reused, so a stale handle can never reach a newer window.
HWND GNextHandle = 0x00010000;

std::unordered_map<HWND, TWindowEntry>& Table() {
  static auto* table = new std::unordered_map<HWND, TWindowEntry>();  // outlives every window
  return *table;
}

// The pointer stays valid while other windows are added, since a rehash does not move the map's
// elements, but not once its own entry is erased.
TWindowEntry* Find(HWND window) {
  auto it = Table().find(window);
  return it == Table().end() ? nullptr : &it->second;
}

}  // namespace

HWND CreateWindowHandle(WNDPROC procedure, void* userData) {
  const HWND handle = GNextHandle++;
  Table()[handle] = TWindowEntry{procedure, userData, false};
  return handle;
}

bool DestroyWindowHandle(HWND window) {
  if (!Find(window)) return false;
  // The entry stays in the table during both messages, so a procedure can still read its user data
  // or put back a saved procedure, which then receives the second message.
  SendMessageA(window, WM_DESTROY, 0, 0);
  SendMessageA(window, WM_NCDESTROY, 0, 0);
  Table().erase(window);
  return true;
}

bool IsWindow(HWND window) { return Find(window) != nullptr; }

intptr_t GetWindowLongA(HWND window, int index) {
  const TWindowEntry* entry = Find(window);
  if (!entry) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<intptr_t>(entry->Procedure);
    case GWL_USERDATA: return reinterpret_cast<intptr_t>(entry->UserData);
    default: return 0;
  }
}

intptr_t SetWindowLongA(HWND window, int index, intptr_t value) {
  TWindowEntry* entry = Find(window);
  if (!entry) return 0;
  intptr_t previous = 0;
  switch (index) {
    case GWL_WNDPROC:
      previous = reinterpret_cast<intptr_t>(entry->Procedure);
      entry->Procedure = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_USERDATA:
      previous = reinterpret_cast<intptr_t>(entry->UserData);
      entry->UserData = reinterpret_cast<void*>(value);
      break;
    default: break;
  }
  return previous;
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Runs the given procedure without consulting the table, so a listener that passes a message on
  // does not call itself again.
  return procedure ? procedure(window, msg, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const TWindowEntry* entry = Find(window);
  if (!entry) return 0;
  // Copy before the call: the procedure may replace itself or grow the table.
  const WNDPROC procedure = entry->Procedure;
  return CallWindowProcA(procedure, window, msg, wParam, lParam);
}

void SetWindowAcceptsDrops(HWND window, bool accept) {
  if (TWindowEntry* entry = Find(window)) entry->AcceptsDrops = accept;
}

bool WindowAcceptsDrops(HWND window) {
  const TWindowEntry* entry = Find(window);
  return entry && entry->AcceptsDrops;
}
