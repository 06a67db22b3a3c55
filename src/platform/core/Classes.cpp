// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Classes.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "SysUtils.h"
#include "Translations.h"

// Routes messages by number, keeps the tree of owned components, edits string lists and catches
// what event handlers throw. A component enters its owner's list in its constructor and leaves it
// in its destructor, and both steps notify the components in that list. Free marks the subtree,
// runs BeforeDestruction and only then deletes, so the order of these steps matters. List edits
// change the items first and report through Edited afterwards. Errors caught by RunEventHandler go
// to the installed handler, or to stderr.
void TObject::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_NULL || Message.Msg >= WM_USER_REGISTERED_FIRST) {
    DefaultHandler(Message);
  } else {
    DispatchByNumber(Message);
  }
}

void TObject::DispatchByNumber(TMessage& Message) { DefaultHandler(Message); }

void TObject::DefaultHandler(TMessage&) {}

// The owner's components are notified while only this base part is built, so a Notification
// override must not treat the newcomer as its final class yet.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    delete last;  // its destructor takes it out of FComponents
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

// BeforeDestruction has to run here: called from the destructor, a virtual call would no longer
// reach the derived class's override. The component must have been made with new.
void TComponent::Free() {
  Destroying();
  BeforeDestruction();
  delete this;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : FComponents) {
    // An empty name matches nothing, so unnamed components are never found by it. Only directly
    // owned components are searched, ignoring ASCII case.
    if (!name.empty() && LowerCaseAscii(c->FName) == LowerCaseAscii(name)) return c;
  }
  return nullptr;
}

void TComponent::Destroying() {
  if (HasState(csDestroying)) return;
  IncludeState(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::Loaded() { ExcludeState(csLoading); }

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Walked by index, re-reading the size: a notified component may free another.
  for (size_t i = FComponents.size(); i-- > 0;) {
    // If the handler at index 4 of five components frees two, three are left: index 3 is skipped
    // here and the walk goes on at 2.
    if (i >= FComponents.size()) continue;
    TComponent* c = FComponents[i];
    if (c != AComponent) c->Notification(AComponent, Operation);
  }
}

void TComponent::ReadProperty(const std::string& name, const std::string&) {
  throw Exception("Property " + name + " does not exist");
}

void TComponent::ResolveReference(const std::string& name, TComponent*) {
  throw Exception("Property " + name + " does not exist");
}

void TComponent::BindEvent(const std::string& event, const std::string&, TComponent*) {
  throw Exception("Property " + event + " does not exist");
}

void TComponent::SetParentComponent(TComponent*) {}

TNotifyEvent TComponent::FindNotifyMethod(const std::string&) { return {}; }

TMouseMoveEvent TComponent::FindMouseMoveMethod(const std::string&) { return {}; }

void TComponent::SetFieldReference(const std::string&, TComponent*) {}

void TComponent::InsertComponent(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // Sent while the component is still listed. When this comes from ~TComponent its derived parts
  // are already gone, so receivers should only compare the pointer and drop it.
  Notification(AComponent, opRemove);
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

void RaiseMissingMethod(const std::string& method) {
  throw Exception("Method " + method + " not found");
}

void RaiseListIndexError(int index) {
  throw EListError(Format(_("List index out of bounds (%d)"), index));
}

const std::string& TStringList::Strings(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

int TStringList::Add(const std::string& text) {
  FItems.push_back(text);
  Edited(TListEdit::Added, Count() - 1);
  return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text) {
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  FItems.insert(FItems.begin() + index, text);
  Edited(TListEdit::Inserted, index);
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  FItems.erase(FItems.begin() + index);
  Edited(TListEdit::Deleted, index);
}

void TStringList::Clear() {
  FItems.clear();
  Edited(TListEdit::Cleared, -1);
}

namespace {
std::function<void(const std::string&)>& ErrorHandler() {
  // Made on first use, so it exists even when a handler is installed during static initialization.
  static std::function<void(const std::string&)> handler;
  return handler;
}

void ShowError(const std::string& message) {
  if (ErrorHandler()) {
    try {
      ErrorHandler()(message);
      // Only a handler that returns normally ends here; if it throws, the message still reaches
      // stderr below.
      return;
    } catch (...) {
    }
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}
}  // namespace

void SetApplicationErrorHandler(std::function<void(const std::string& message)> handler) {
  ErrorHandler() = std::move(handler);
}

void RunEventHandler(const std::function<void()>& body) {
  try {
    body();
  } catch (const Exception& e) {
    ShowError(e.Message());
  } catch (const std::bad_alloc&) {
    ShowError(_(SOutOfMemory));
  } catch (const std::exception& e) {
    ShowError(e.what());
  } catch (...) {
    ShowError(_("Unexpected error"));
  }
}
