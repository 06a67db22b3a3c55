// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "QtPeers.h"

#include <map>

#include "Controls.h"

namespace {

std::map<std::type_index, TPeerMaker>& PeerMakers() {
  static std::map<std::type_index, TPeerMaker> makers;
  return makers;
}

std::unique_ptr<TControlPeer> MakePeer(TControl& control) {
  const auto maker = PeerMakers().find(control.ShownAs());
  if (maker == PeerMakers().end()) return nullptr;  // a control with no look of its own
  return maker->second(control);
}

}  // namespace

void RegisterPeerMaker(std::type_index kind, TPeerMaker maker) { PeerMakers()[kind] = std::move(maker); }

void InstallQtPeers() { SetPeerFactory(MakePeer); }

