// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A label: plain text that sizes itself to the text, keeping the top corner where the
// text starts (the left one, the right one right to left);
// clicks and mouse moves reach the control. A label with a click handler is a link to
// assistive technology, which can press it.

#include "WidgetPeer.h"

class QAccessibleInterface;
class TLabel;

// Qt's accessibility factory for a label's widget: a link while it has a click handler,
// else static text; null for any other object.
QAccessibleInterface* LabelAccessible(const QString& className, QObject* object);

class TLabelPeer : public TWidgetPeer {
public:
  explicit TLabelPeer(TLabel& label);

protected:
  void ApplyText() override;
  void ApplyBounds() override;
  void ApplyDirection() override;
};
