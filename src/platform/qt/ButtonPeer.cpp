// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ButtonPeer.h"

#include <QPushButton>

#include "StdCtrls.h"

// Shows a TButton as a QPushButton: a click on the widget runs the control's Click() inside
// RunEventHandler, and ApplyText copies the control's text to the widget.
TButtonPeer::TButtonPeer(TButton& button) : TWidgetPeer(button, new QPushButton) {
  auto* push = static_cast<QPushButton*>(Widget());
  push->setAutoDefault(false);
  push->setDefault(false);
  // Qt drops this connection when the SignalContext() object is destroyed.
  QObject::connect(push, &QPushButton::clicked, SignalContext(),
                   [&button] { RunEventHandler([&button] { button.Click(); }); });
}

void TButtonPeer::ApplyText() { static_cast<QPushButton*>(Widget())->setText(ToQString(FControl.Text())); }
