// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A group box: a titled frame; its title names the group for assistive technology.

#include "WidgetPeer.h"

class TGroupBox;

class TGroupBoxPeer : public TWidgetPeer {
public:
  explicit TGroupBoxPeer(TGroupBox& box);

protected:
  void ApplyText() override;
};
