// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ShellApi.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "Windows.h"

namespace {

struct TDropData {
  std::vector<std::string> Paths;
  TPoint Point;
};

// Handles are never reused, so a handle kept after DragFinish names nothing.
HDROP GNextDrop = 0x00020000;

// The table is made on first use and never destroyed, so a drop released while static objects are
// torn down still finds it.
std::unordered_map<HDROP, TDropData>& Drops() {
  static auto* drops = new std::unordered_map<HDROP, TDropData>();  // outlives every window
  return *drops;
}

const TDropData* FindDrop(HDROP drop) {
  auto it = Drops().find(drop);
  return it == Drops().end() ? nullptr : &it->second;
}

// The strict comparison leaves room for the terminating zero: with a MAX_DROP_PATH of 4096, a path
// of 4095 bytes passes and one of 4096 does not.
bool NameableByTheSystem(const std::string& path) {
  return !path.empty() && path.size() < MAX_DROP_PATH && path.find('\0') == std::string::npos;
}

}  // namespace

void DragAcceptFiles(HWND window, bool accept) { SetWindowAcceptsDrops(window, accept); }

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
  const TDropData* data = FindDrop(drop);
  if (!data) return 0;
  // Tested before the range check, which would refuse 0xFFFFFFFF as an index past the end.
  if (index == DRAG_QUERY_COUNT) return static_cast<UINT>(data->Paths.size());
  if (index >= data->Paths.size()) return 0;
  const std::string& path = data->Paths[index];
  if (!buffer) return static_cast<UINT>(path.size());
  if (size == 0) return 0;
  // A size of 0 has returned above, as size - 1 would wrap around. With size 5, the path "/a/bcd"
  // is cut to "/a/b" and 4 is returned.
  const size_t copied = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), copied);
  buffer[copied] = '\0';
  return static_cast<UINT>(copied);
}

bool DragQueryPoint(HDROP drop, TPoint* point) {
  const TDropData* data = FindDrop(drop);
  if (!data || !point) return false;
  *point = data->Point;
  return true;
}

void DragFinish(HDROP drop) { Drops().erase(drop); }

bool DeliverFileDrop(HWND window, const std::vector<std::string>& paths, TPoint point) {
  if (!WindowAcceptsDrops(window)) return false;
  TDropData data;
  data.Point = point;
  // When no path passes, the message is still sent and its handler reads a count of 0.
  std::copy_if(paths.begin(), paths.end(), std::back_inserter(data.Paths), NameableByTheSystem);
  // Zero is stepped over, so no drop gets it as its handle.
  if (++GNextDrop == 0) ++GNextDrop;
  const HDROP drop = GNextDrop;
  Drops().emplace(drop, std::move(data));
  TDropFinisher release(drop);  // unless a handler finished it already
  SendMessageA(window, WM_DROPFILES, static_cast<WPARAM>(drop), 0);
  return true;
}

size_t PendingDropCount() { return Drops().size(); }
