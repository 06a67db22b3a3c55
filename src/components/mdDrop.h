// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The drop-files component: turns files dropped from the shell onto a chosen control
// into the list Files and one event, OnFilesDroped. It listens to the control's window
// through the message hook registry and tells the shell that the window takes drops.

#include <string>

#include "Classes.h"
#include "Messages.h"
#include "mdMsgCmp.h"

class TWinControl;

class TmdDropFiles : public TmdMsgComponent {
public:
  explicit TmdDropFiles(TComponent* AOwner);
  // Its owner frees it. Stops drops on its window and lets go of its registration.
  ~TmdDropFiles() override;

  void Loaded() override;
  // Follows its drop control: when that control leaves the owner, drops stop there and
  // the component moves to the owner form's window (without turning drops on there) or,
  // while the form is being destroyed, lets go of its window.
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The control whose window takes drops; empty means the owner form's window. It must
  // have the same owner as the component, which tells the component when it goes.
  TWinControl* DropWindow() const { return FDropWindow; }
  void SetDropWindow(TWinControl* Value);
  const TNotifyEvent& OnFilesDroped() const { return FOnFilesDroped; }
  void SetOnFilesDroped(TNotifyEvent Value) { FOnFilesDroped = std::move(Value); }
  bool Accept() const { return FAccept; }
  // Applied at once, also when unchanged; while the component's own properties are
  // being read, Loaded applies it.
  void SetAccept(bool Value);
  // Where the last drop landed, in client coordinates of the window that received it.
  TPoint DropPoint() const { return FDropPoint; }

  // The form loader's hooks: "Accept" ("true"/"false"), "DropWindow" (a reference) and
  // the event "OnFilesDroped".
  void ReadProperty(const std::string& name, const std::string& value) override;
  void ResolveReference(const std::string& name, TComponent* value) override;
  void BindEvent(const std::string& event, const std::string& method, TComponent* root) override;

  // The paths of the last drop, in the reverse of the drop's own order. A drop with no
  // paths leaves the previous ones. Read by the event's handler.
  TStringList Files;

protected:
  virtual void DoFilesDropped();
  virtual void EnableDrop();
  virtual void DisableDrop();

  void DispatchByNumber(TMessage& Message) override;
  // Errors of the Exception family raised while the drop is handled, the event
  // handler's included, are swallowed without a message; the drop data is always
  // released. The result stays with the window's own procedure.
  void WMDropFiles(TMessage& Message);

private:
  bool FAccept = true;
  TWinControl* FDropWindow = nullptr;
  TPoint FDropPoint;
  TNotifyEvent FOnFilesDroped;
};

// Makes "TmdDropFiles" known to the form loader; the program calls it once at start,
// before it loads a form that holds one.
void RegisterDropComponents();
