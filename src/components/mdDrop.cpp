// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mdDrop.h"

#include <memory>

#include "Controls.h"
#include "FormLoader.h"
#include "ShellApi.h"
#include "SysUtils.h"

// Lets one window take dropped files and fires an event once their paths are in Files. EnableDrop
// picks the window, has the base class register for its messages and switches drops on; a drop
// then arrives through DispatchByNumber at WMDropFiles. DisableDrop acts on FHookedWindow, so it
// has to run before AssignWindow replaces that handle.
TmdDropFiles::TmdDropFiles(TComponent* AOwner) : TmdMsgComponent(AOwner) {}

TmdDropFiles::~TmdDropFiles() { DisableDrop(); }

void TmdDropFiles::Loaded() {
  // While csLoading is set, EnableDrop reached from here only records the window in FHookedWindow;
  // the base Loaded below then registers it.
  SetAccept(FAccept);
  TmdMsgComponent::Loaded();
}

void TmdDropFiles::Notification(TComponent* AComponent, TOperation Operation) {
  TmdMsgComponent::Notification(AComponent, Operation);
  // Compared as components: the control may be half destroyed by now.
  if (!FDropWindow || AComponent != static_cast<TComponent*>(FDropWindow)) return;
  DisableDrop();
  if (FOwnerForm && !FOwnerForm->HasState(csDestroying)) {
    AssignWindow(FOwnerForm->Handle());
  } else {
    AssignWindow(0);
  }
  FDropWindow = nullptr;
}

void TmdDropFiles::SetDropWindow(TWinControl* Value) {
  if (Value == FDropWindow) return;
  // Runs while FHookedWindow still names the old window. With Accept false only the pointer
  // changes and the registration stays where it was.
  if (FAccept) DisableDrop();
  FDropWindow = Value;
  if (FAccept) EnableDrop();
}

void TmdDropFiles::SetAccept(bool Value) {
  FAccept = Value;
  if (HasState(csReading)) return;
  if (Value) {
    EnableDrop();
  } else {
    DisableDrop();
  }
}

void TmdDropFiles::EnableDrop() {
  TWinControl* window = FDropWindow ? FDropWindow : FOwnerForm;
  if (!window) return;
  AssignWindow(window->Handle());
  DragAcceptFiles(FHookedWindow, true);
}

void TmdDropFiles::DisableDrop() { DragAcceptFiles(FHookedWindow, false); }

void TmdDropFiles::DoFilesDropped() {
  if (FOnFilesDroped) FOnFilesDroped(this);
}

void TmdDropFiles::DispatchByNumber(TMessage& Message) {
  switch (Message.Msg) {
    case WM_DROPFILES: WMDropFiles(Message); break;
    default: TmdMsgComponent::DispatchByNumber(Message);
  }
}

void TmdDropFiles::WMDropFiles(TMessage& Message) {
  // DisableDrop leaves the message registration in place, so a drop message can still arrive here
  // with Accept off.
  if (!FAccept) return;
  const auto drop = static_cast<HDROP>(Message.WParam);
  TDropFinisher finish(drop);  // also for errors outside the Exception family
  try {
    DragQueryPoint(drop, &FDropPoint);
    const UINT count = DragQueryFileA(drop, DRAG_QUERY_COUNT, nullptr, MAX_DROP_PATH);
    if (count > 0) Files.Clear();
    {
      const auto buffer = std::make_unique<char[]>(MAX_DROP_PATH + 1);
      // The test comes before the body sees the decremented value, so an unsigned index can count
      // down: three paths are read as 2, 1, 0.
      for (UINT i = count; i-- > 0;) {
        // Emptied for each path, so a query that writes nothing adds an empty string, not the path
        // before it.
        buffer[0] = '\0';
        DragQueryFileA(drop, i, buffer.get(), MAX_DROP_PATH);
        Files.Add(buffer.get());
      }
    }
    Message.Result = 0;
    DoFilesDropped();
  } catch (const Exception&) {
    // Swallowed by design: a failed drop leaves the program as it was.
  }
}

void TmdDropFiles::ReadProperty(const std::string& name, const std::string& value) {
  if (name == "Accept") {
    if (value == "true" || value == "True") {
      SetAccept(true);
    } else if (value == "false" || value == "False") {
      SetAccept(false);
    } else {
      throw Exception("Invalid property value " + name + " = " + value);
    }
  } else {
    TmdMsgComponent::ReadProperty(name, value);
  }
}

void TmdDropFiles::ResolveReference(const std::string& name, TComponent* value) {
  if (name != "DropWindow") {
    TmdMsgComponent::ResolveReference(name, value);
    return;
  }
  auto* control = dynamic_cast<TWinControl*>(value);
  // A null value passes and clears DropWindow; only a component that is no TWinControl is refused.
  if (value && !control) throw Exception("Invalid property value " + name + " = " + value->Name());
  SetDropWindow(control);
}

void TmdDropFiles::BindEvent(const std::string& event, const std::string& method, TComponent* root) {
  if (event == "OnFilesDroped") {
    FOnFilesDroped = RequireMethod(root->FindNotifyMethod(method), method);
  } else {
    TmdMsgComponent::BindEvent(event, method, root);
  }
}

void RegisterDropComponents() { RegisterComponentClass<TmdDropFiles>("TmdDropFiles"); }
