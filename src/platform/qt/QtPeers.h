// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Qt widgets that show the platform's controls and report what the user does. Every
// call from Qt into the program runs through RunEventHandler, so no exception ever
// reaches Qt's event loop.

#include <functional>
#include <memory>
#include <typeindex>

class TControl;
class TControlPeer;

using TPeerMaker = std::function<std::unique_ptr<TControlPeer>(TControl&)>;
// Makes peers of controls that are shown as kind (TControl::ShownAs); the maker gets a
// control of that kind or of a subclass.
void RegisterPeerMaker(std::type_index kind, TPeerMaker maker);

template <class TKind, class TPeer>
void RegisterPeer() {
  RegisterPeerMaker(typeid(TKind), [](TControl& control) -> std::unique_ptr<TControlPeer> {
    auto peer = std::make_unique<TPeer>(static_cast<TKind&>(control));
    peer->ApplyAll();
    return peer;
  });
}

// Installs the peer factory: controls made afterwards are shown by Qt widgets.
void InstallQtPeers();
