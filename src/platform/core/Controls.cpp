// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Controls.h"

#include <algorithm>

#include "SysUtils.h"

namespace {
// Keeps the state of controls and passes each reported change to a peer made by the factory held
// here. A setter stores the new value first and then calls Changed, which fetches the peer through
// Peer, making it on first use. Windowed controls also create a window on demand, parents before
// children, and destroy it children first; its messages come back through StdWndProc to WndProc.
// Property and event names that a class does not know pass down to its base, ending at TComponent,
// which raises.
TPeerFactory& PeerFactory() {
  static TPeerFactory factory;
  return factory;
}

}  // namespace

// Only these four spellings count: "TRUE" or "1" raises rather than being taken as false.
bool ReadBoolProperty(const std::string& name, const std::string& value) {
  if (value == "true" || value == "True") return true;
  if (value == "false" || value == "False") return false;
  throw Exception("Invalid property value " + name + " = " + value);
}

void SetPeerFactory(TPeerFactory factory) { PeerFactory() = std::move(factory); }

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  // The peer goes first: its widget may still refer to the parent's.
  FPeer.reset();
  // Leaving the parent's list here is what lets the loop in ~TWinControl come to an end.
  if (FParent) {
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FParent = nullptr;
  }
}

// Changes only the parent; the owner stays the same. The control goes to the end of the new
// parent's list, which decides its place among controls of equal tab order.
void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FParent) {
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = parent;
  if (FParent) FParent->FControls.push_back(this);
  Changed(TPeerChange::Parent);
}

void TControl::SetParentComponent(TComponent* parent) {
  auto* winParent = dynamic_cast<TWinControl*>(parent);
  // Raised before anything moves, so the old parent is kept. A null parent is accepted and
  // detaches the control.
  if (parent && !winParent) throw Exception(Name() + " cannot be placed on " + parent->Name());
  SetParent(winParent);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // All four values are compared together, so a move with a resize gives one notice and an
  // unchanged rectangle gives none.
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed(TPeerChange::Bounds);
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  Changed(TPeerChange::Visible);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  Changed(TPeerChange::Enabled);
}

void TControl::SetText(const std::string& text) {
  if (text == FText) return;
  FText = text;
  Changed(TPeerChange::Text);
}

void TControl::SetHint(const std::string& hint) {
  FHint = hint;
  Changed(TPeerChange::Hint);
}

void TControl::SetAccessibleName(const std::string& name) {
  if (name == FAccessibleName) return;
  FAccessibleName = name;
  Changed(TPeerChange::AccessibleName);
}

void TControl::SetFontColor(TColor color) {
  if (color == FFont.Color) return;
  FFont.Color = color;
  Changed(TPeerChange::Font);
}

void TControl::SetFontBold(bool bold) {
  FFont.Bold = bold;
  Changed(TPeerChange::Font);
}

void TControl::SetColor(TColor color) {
  FColor = color;
  Changed(TPeerChange::Color);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::ReadProperty(const std::string& name, const std::string& value) {
  if (name == "Visible") {
    SetVisible(ReadBoolProperty(name, value));
  } else if (name == "Enabled") {
    SetEnabled(ReadBoolProperty(name, value));
  } else if (name == "Hint") {
    SetHint(value);
  } else if (name == "AccessibleName") {
    SetAccessibleName(value);
  } else if (name == "ShowHint") {
    FShowHint = ReadBoolProperty(name, value);
    // The switch has no change kind of its own; the peer learns of it as a hint change.
    Changed(TPeerChange::Hint);
  } else if (name == "Font.Style") {
    // Any value other than "bold" turns bold off.
    SetFontBold(value == "bold");
  } else if (name == "Color") {
    if (value == "cl3DLight") {
      SetColor(cl3DLight);
    } else if (value == "clBtnFace") {
      SetColor(clBtnFace);
    } else if (value == "clWindow") {
      SetColor(clWindow);
    } else {
      SetColor(StrToInt(value));
    }
  } else {
    TComponent::ReadProperty(name, value);
  }
}

void TControl::BindEvent(const std::string& event, const std::string& method, TComponent* root) {
  if (event == "OnClick") {
    // RequireMethod raises before the assignment, so a missing handler leaves the earlier OnClick
    // in place.
    OnClick = RequireMethod(root->FindNotifyMethod(method), method);
  } else if (event == "OnMouseMove") {
    OnMouseMove = RequireMethod(root->FindMouseMoveMethod(method), method);
  } else {
    TComponent::BindEvent(event, method, root);
  }
}

TControlPeer* TControl::Peer() {
  // While no factory is installed the attempt is not recorded, so a later call can still make the
  // peer.
  if (!FPeer && !FPeerTried && PeerFactory()) {
    // Set before the call, so a factory that asks for this control's peer gets null instead of
    // starting a second one, and a factory that returns null is not asked again.
    FPeerTried = true;
    FPeer = PeerFactory()(*this);
  }
  return FPeer.get();
}

void TControl::Repaint() {
  if (TControlPeer* peer = Peer()) peer->Repaint();
}

void TControl::Changed(TPeerChange change) {
  // Also keeps a control that is being destroyed from making a peer just to report a change.
  if (HasState(csDestroying)) return;
  if (TControlPeer* peer = Peer()) peer->Changed(change);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Comes first so that the children, where this control owns them, send no more changes to their
  // peers while they are taken down.
  Destroying();
  // After Free the window is already gone and this finds nothing to do. On a plain delete,
  // messages sent from here reach TWinControl's WndProc, no longer an override in a derived class.
  DestroyHandle();
  while (!FControls.empty()) {
    TControl* last = FControls.back();
    delete last;  // leaves FControls and its owner, which notifies the owner's components
  }
}

HWND TWinControl::Handle() {
  if (FHandle == 0) {
    // Runs up the whole chain of parents, so the outermost window is made first.
    if (Parent()) Parent()->Handle();
    FHandle = CreateWindowHandle(&TWinControl::StdWndProc, this);
  }
  return FHandle;
}

void TWinControl::DestroyHandle() {
  for (size_t i = FControls.size(); i-- > 0;) {
    // Destroying a child's window runs its message handlers, which may remove controls from this
    // list; indexes past the new end are skipped.
    if (i >= FControls.size()) continue;
    if (auto* child = dynamic_cast<TWinControl*>(FControls[i])) child->DestroyHandle();
  }
  if (FHandle == 0) return;
  const HWND handle = FHandle;
  DestroyWindowHandle(handle);
  // Cleared only after the window is gone, so a handler that calls Handle() during the destruction
  // gets the old window instead of creating a new one.
  FHandle = 0;
}

LRESULT TWinControl::StdWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<TWinControl*>(GetWindowLongA(window, GWL_USERDATA));
  // Without a control in the window's user data there is nobody to handle the message, so the
  // answer is 0.
  if (!control) return 0;
  TMessage message{msg, wParam, lParam, 0};
  control->WndProc(message);
  return message.Result;
}

std::vector<TControl*> TWinControl::TabOrderedControls() const {
  // A copy is sorted, so the order of FControls stays as it was.
  std::vector<TControl*> ordered(FControls);
  std::stable_sort(ordered.begin(), ordered.end(), [](TControl* a, TControl* b) {
    // As unsigned, -1 becomes 4294967295: tab orders 2, -1, 0 come out as 0, 2, -1.
    const unsigned ka = static_cast<unsigned>(a->TabOrder());  // -1 sorts last
    const unsigned kb = static_cast<unsigned>(b->TabOrder());
    return ka < kb;
  });
  return ordered;
}

void TWinControl::SetTabStop(bool tabStop) {
  FTabStop = tabStop;
  Changed(TPeerChange::TabStop);
}

void TWinControl::ReadProperty(const std::string& name, const std::string& value) {
  if (name == "TabStop") {
    SetTabStop(ReadBoolProperty(name, value));
  } else {
    TControl::ReadProperty(name, value);
  }
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {}

void TForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TForm::Help() {
  if (OnHelp) OnHelp(this);
}

void TForm::Close() {
  // The form itself changes nothing here: without a listener the request has no effect and
  // Showing() stays true.
  if (OnCloseRequest) OnCloseRequest(this);
}

void TForm::Show() {
  // Set before the notice, because that call may make the peer, which should already find the form
  // showing.
  FShowing = true;
  Changed(TPeerChange::Visible);
}

void TForm::BindEvent(const std::string& event, const std::string& method, TComponent* root) {
  if (event == "OnActivate") {
    OnActivate = RequireMethod(root->FindNotifyMethod(method), method);
  } else if (event == "OnHelp") {
    OnHelp = RequireMethod(root->FindNotifyMethod(method), method);
  } else {
    TWinControl::BindEvent(event, method, root);
  }
}
