#pragma once
// A label: plain text that sizes itself to the text, keeping its top-left corner;
// clicks and mouse moves reach the control.

#include "WidgetPeer.h"

class TLabel;

class TLabelPeer : public TWidgetPeer {
public:
  explicit TLabelPeer(TLabel& label);

protected:
  void ApplyText() override;
  void ApplyBounds() override;
};
