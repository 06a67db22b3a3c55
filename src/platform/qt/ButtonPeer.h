// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A push button, never the window's default: Enter in the list starts nothing.

#include "WidgetPeer.h"

class TButton;

class TButtonPeer : public TWidgetPeer {
public:
  explicit TButtonPeer(TButton& button);

protected:
  void ApplyText() override;
};
