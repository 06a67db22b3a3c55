// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window table: each window has a current procedure that receives its messages.
// Procedures are replaced with SetWindowLongA(GWL_WNDPROC) and a saved one runs
// through CallWindowProcA, so a listener can sit in front of a window it does not own.

#include "Messages.h"

inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_USERDATA = -21;

// Makes a window whose messages go to procedure; userData is what GWL_USERDATA reads.
HWND CreateWindowHandle(WNDPROC procedure, void* userData);
// Sends WM_DESTROY and then WM_NCDESTROY through the window's current procedure, then
// takes the window out of the table. False for a handle that names no window.
bool DestroyWindowHandle(HWND window);
bool IsWindow(HWND window);

intptr_t GetWindowLongA(HWND window, int index);
// Returns the previous value; 0 for a handle that names no window.
intptr_t SetWindowLongA(HWND window, int index, intptr_t value);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the window's current procedure; 0 for a handle that names no window.
LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Whether the shell may drop files on the window (set by DragAcceptFiles).
void SetWindowAcceptsDrops(HWND window, bool accept);
bool WindowAcceptsDrops(HWND window);
