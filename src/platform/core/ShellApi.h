// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Shell drag and drop over drop objects. A drop object holds the paths of one drop and
// the point where it landed; its handle is a 32-bit number naming an entry of the
// drop table, never reused. The window system's backend makes drops with
// DeliverFileDrop; a window's message handlers read them with DragQuery*.

#include <climits>
#include <string>
#include <vector>

#include "Messages.h"

// The longest path the drop layer carries, terminating zero included: the system's
// PATH_MAX. A buffer of this size holds any dropped path whole.
inline constexpr UINT MAX_DROP_PATH = PATH_MAX;

// While accept is true, DeliverFileDrop sends WM_DROPFILES to the window; with false
// it refuses drops there.
void DragAcceptFiles(HWND window, bool accept);

// With index 0xFFFFFFFF: the number of paths in the drop. With a path's index and no
// buffer: that path's length without the terminating zero. With a buffer of size
// bytes: copies the path (at most size - 1 bytes and a terminating zero) and returns
// the number of bytes copied. 0 for a handle that names no drop or an index with no
// path.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
inline constexpr UINT DRAG_QUERY_COUNT = 0xFFFFFFFF;

// The point where the drop landed, in client coordinates of the receiving window.
// False, and the point untouched, for a handle that names no drop.
bool DragQueryPoint(HDROP drop, TPoint* point);

// Releases the drop data; the handle names nothing afterwards. Harmless on a handle
// that names no drop.
void DragFinish(HDROP drop);

// Calls DragFinish when it goes out of scope, so the drop is released on every way out,
// an exception included.
class TDropFinisher {
public:
  explicit TDropFinisher(HDROP drop) : FDrop(drop) {}
  ~TDropFinisher() { DragFinish(FDrop); }
  TDropFinisher(const TDropFinisher&) = delete;
  TDropFinisher& operator=(const TDropFinisher&) = delete;

private:
  HDROP FDrop;
};

// The backend's entry point for one real drop: when the window takes drops, makes the
// drop object, sends WM_DROPFILES with its handle in WParam through the window's
// current procedure, and releases the drop data if nobody called DragFinish (also
// when the message's handling throws, which then passes on). Paths that no file
// operation could name (empty, holding a zero byte, or MAX_DROP_PATH bytes and longer)
// are left out, so every path a handler reads is whole. Returns whether the message
// was sent.
bool DeliverFileDrop(HWND window, const std::vector<std::string>& paths, TPoint point);

// The number of drop objects not yet released; for checks that nothing leaks.
size_t PendingDropCount();
