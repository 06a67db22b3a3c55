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
