// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Window handles, message records and the message numbers the program relies on.
// A handle is a 32-bit number naming an entry of the window table; the parameters and
// the result are pointer-sized.

#include <cstdint>

using HWND = uint32_t;
using HDROP = uint32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
inline constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
// Numbers from here up are registered at run time and never dispatched by number.
inline constexpr UINT WM_USER_REGISTERED_FIRST = 0xC000;
