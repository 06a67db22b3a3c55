#include "GroupBoxPeer.h"

#include <QGroupBox>

#include "StdCtrls.h"

TGroupBoxPeer::TGroupBoxPeer(TGroupBox& box) : TWidgetPeer(box, new QGroupBox) {}

void TGroupBoxPeer::ApplyText() { static_cast<QGroupBox*>(Widget())->setTitle(ToQString(FControl.Text())); }
