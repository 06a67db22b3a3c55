// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Control bases. A control keeps its own state; a peer, made by the window system's
// backend, shows it and reports what the user does. Without a backend (headless
// tests) controls work the same, only nothing is shown.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "Classes.h"
#include "Windows.h"

class TControl;
class TWinControl;

using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;  // stored as 00BBGGRR
inline constexpr TColor clWhite = 0xFFFFFF;
// System colours, resolved by the backend.
inline constexpr TColor clWindowText = -0x7FFFFFF8;
inline constexpr TColor clBtnFace = -0x7FFFFFF1;
inline constexpr TColor cl3DLight = -0x7FFFFFEA;
inline constexpr TColor clWindow = -0x7FFFFFFB;

struct TFont {
  std::string Name = "MS Sans Serif";
  int Size = 8;  // points
  bool Bold = false;
  TColor Color = clWindowText;
};

enum class TPeerChange {
  Parent, Bounds, Visible, Enabled, Text, Font, Color, Hint, State, Items, ItemIndex, ReadOnly, TabStop,
  AccessibleName, StatusLine
};

class TControlPeer {
public:
  virtual ~TControlPeer() = default;
  // The control's state changed; the peer shows the new state.
  virtual void Changed(TPeerChange change) = 0;
  // A list control's entries were edited at this position (TStringList's OnEdit); the
  // peer follows the edit, or inside an update gathers it for the update's end, when
  // Changed(Items) comes.
  virtual void ItemsEdited(TStringList::TListEdit /*edit*/, int /*index*/) {}
  // Paints the control now, without waiting for the event loop.
  virtual void Repaint() {}
};

// A Boolean of a form description: "true" or "false"; anything else is an error.
bool ReadBoolProperty(const std::string& name, const std::string& value);

using TPeerFactory = std::function<std::unique_ptr<TControlPeer>(TControl&)>;
// The backend installs its factory once; controls made afterwards get peers.
void SetPeerFactory(TPeerFactory factory);

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  void SetParentComponent(TComponent* parent) override;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  virtual void SetBounds(int left, int top, int width, int height);
  void SetWidth(int width) { SetBounds(FLeft, FTop, width, FHeight); }
  void SetHeight(int height) { SetBounds(FLeft, FTop, FWidth, height); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  const std::string& Text() const { return FText; }
  void SetText(const std::string& text);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& hint);
  bool ShowHint() const { return FShowHint; }
  // What assistive technology calls the control where its text does not name it (an
  // edit, a list); empty: the backend's own choice. The hint is its description.
  const std::string& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const std::string& name);
  const TFont& Font() const { return FFont; }
  void SetFontColor(TColor color);
  void SetFontBold(bool bold);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int order) { FTabOrder = order; }

  TNotifyEvent OnClick;
  TMouseMoveEvent OnMouseMove;
  // Runs the click handler, if one is bound.
  virtual void Click();
  void MouseMove(TShiftState shift, int x, int y);

  void ReadProperty(const std::string& name, const std::string& value) override;
  void BindEvent(const std::string& event, const std::string& method, TComponent* root) override;

  // The class whose peer shows this control. Each shown class answers its own type;
  // a subclass that looks like its base (the program's forms, a button with a picture)
  // inherits the answer. A backend registers one peer per answer; TControl's own answer
  // has none, so a control without a look of its own (the image control) is not shown.
  virtual std::type_index ShownAs() const { return typeid(TControl); }

  // The peer, made on first use when a backend is installed; null without one.
  TControlPeer* Peer();
  void Repaint();
  // A peer that reflects a user's edit stores it without being told back.
  void SetTextFromUser(const std::string& text) { FText = text; }

protected:
  void Changed(TPeerChange change);
  // The peer if it was made already: a peer made later shows the state of that moment.
  TControlPeer* MadePeer() const { return HasState(csDestroying) ? nullptr : FPeer.get(); }

private:
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  bool FShowHint = false;
  std::string FText;
  std::string FHint;
  std::string FAccessibleName;
  TFont FFont;
  TColor FColor = clBtnFace;
  int FTabOrder = -1;
  std::unique_ptr<TControlPeer> FPeer;
  bool FPeerTried = false;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  // Destroys the window and frees the child controls, last first.
  ~TWinControl() override;

  // The control's window; reading it makes the window (and the parent's) if there is
  // none yet.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  // Destroys the child controls' windows and this one, each sending WM_DESTROY and
  // WM_NCDESTROY through the window's current procedure.
  void DestroyHandle();

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const { return FControls.at(static_cast<size_t>(index)); }
  // Child controls in tab order (controls without a tab position last, in list order).
  std::vector<TControl*> TabOrderedControls() const;

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool tabStop);
  void ReadProperty(const std::string& name, const std::string& value) override;

protected:
  void BeforeDestruction() override { DestroyHandle(); }
  // The control's own window procedure: handles the messages it knows (through
  // Dispatch) and leaves Result 0 for the rest.
  virtual void WndProc(TMessage& Message) { Dispatch(Message); }

private:
  friend class TControl;
  static LRESULT StdWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND FHandle = 0;
  bool FTabStop = true;
  std::vector<TControl*> FControls;
};

class TForm : public TWinControl {
public:
  explicit TForm(TComponent* AOwner);

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

  TNotifyEvent OnActivate;
  // Runs OnActivate; the backend calls it when the form becomes the active form.
  virtual void Activate();
  // The user asked for help with the desktop's help key (F1), wherever the focus is.
  TNotifyEvent OnHelp;
  void Help();
  void FormMouseMove(TShiftState shift, int x, int y) { MouseMove(shift, x, y); }

  // Asks the form to close. The main form's closing ends the application once the
  // handler that is running has returned.
  void Close();
  // The application object listens here for the main form's closing.
  std::function<void(TForm*)> OnCloseRequest;

  // Shows the form (its peer creates the window and places it).
  void Show();
  bool Showing() const { return FShowing; }

  void BindEvent(const std::string& event, const std::string& method, TComponent* root) override;
  std::type_index ShownAs() const override { return typeid(TForm); }

private:
  bool FShowing = false;
};
