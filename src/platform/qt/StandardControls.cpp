// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The control kinds a form description may name, each beside the peer that shows it:
// a new kind is added here, in one line.

#include <QAccessible>

#include "Application.h"
#include "ButtonPeer.h"
#include "CheckablePeers.h"
#include "EditPeer.h"
#include "FormLoader.h"
#include "FormPeer.h"
#include "GroupBoxPeer.h"
#include "LabelPeer.h"
#include "ListBoxPeer.h"
#include "Menus.h"
#include "QtPeers.h"
#include "StatusLine.h"
#include "StdCtrls.h"

namespace {

template <class TKind, class TPeer>
void RegisterControl(const char* name) {
  RegisterComponentClass<TKind>(name);
  RegisterPeer<TKind, TPeer>();
}

}  // namespace

void RegisterStandardControls() {
  // What assistive technology is told of the peers' own widgets. Qt forgets the
  // factories with its application object, so each set-up installs them; it keeps one
  // of each.
  for (const QAccessible::InterfaceFactory factory : {FormAccessible, LabelAccessible, StatusLineAccessible}) {
    QAccessible::installFactory(factory);
  }
  RegisterPeer<TForm, TFormPeer>();
  RegisterControl<TLabel, TLabelPeer>("TLabel");
  RegisterControl<TEdit, TEditPeer>("TEdit");
  RegisterControl<TButton, TButtonPeer>("TButton");
  RegisterComponentClass<TBitBtn>("TBitBtn");  // shown as a button
  RegisterControl<TGroupBox, TGroupBoxPeer>("TGroupBox");
  RegisterControl<TCheckBox, TCheckBoxPeer>("TCheckBox");
  RegisterControl<TRadioButton, TRadioButtonPeer>("TRadioButton");
  RegisterControl<TListBox, TListBoxPeer>("TListBox");
  RegisterComponentClass<TPopupMenu>("TPopupMenu");  // shown by its list
  RegisterComponentClass<TMenuItem>("TMenuItem");
}
