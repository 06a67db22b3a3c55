// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GroupBoxPeer.h"

#include <QGroupBox>

#include "StdCtrls.h"

TGroupBoxPeer::TGroupBoxPeer(TGroupBox& box) : TWidgetPeer(box, new QGroupBox) {}

void TGroupBoxPeer::ApplyText() { static_cast<QGroupBox*>(Widget())->setTitle(ToQString(FControl.Text())); }
