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
