// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The component model: objects that take messages by number, components that own
// other components and tell each other when one comes or goes, string lists, and the
// one guard through which every event handler runs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Messages.h"

class TComponent;
class TObject;

[[noreturn]] void RaiseMissingMethod(const std::string& method);

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TShiftStateFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = unsigned;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

class TObject {
public:
  virtual ~TObject() = default;

  // Hands the message to the handler that this class, or its nearest base class that
  // has one, declares for its number. Number 0 and numbers from $C000 up go to
  // DefaultHandler directly.
  void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

protected:
  // A class that handles messages overrides this with a switch on the numbers it
  // declares and passes the rest to its base; TObject's sends them to DefaultHandler.
  virtual void DispatchByNumber(TMessage& Message);
};

enum TComponentStateFlag : unsigned { csLoading = 1, csReading = 2, csDestroying = 4 };
using TComponentState = unsigned;
enum class TOperation { opInsert, opRemove };
using enum TOperation;

class TComponent : public TObject {
public:
  // Joins AOwner's components (notifying them); AOwner then frees it.
  explicit TComponent(TComponent* AOwner);
  // Frees the owned components, last made first, each removal notifying the others;
  // then leaves the owner, which notifies the owner's other components.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Marks the component and everything it owns csDestroying, runs BeforeDestruction,
  // then deletes it. The way to free a component that may hold windows.
  void Free();

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
  TComponent* FindComponent(const std::string& name) const;

  TComponentState ComponentState() const { return FComponentState; }
  bool HasState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }
  // For the form loader: csLoading and csReading are set and cleared from outside.
  void IncludeState(TComponentStateFlag flag) { FComponentState |= flag; }
  void ExcludeState(TComponentStateFlag flag) { FComponentState &= ~flag; }

  // Sets csDestroying on this component and on everything it owns.
  void Destroying();

  // Runs once the whole description of the owner has been read and its references
  // resolved; ends the loading state.
  virtual void Loaded();
  // Runs on every component of an owner when a component joins or leaves it.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

  // The form loader's hooks. ReadProperty and ResolveReference raise an error for a
  // name the class does not know; BindEvent asks Root for the handler by its name.
  virtual void ReadProperty(const std::string& name, const std::string& value);
  virtual void ResolveReference(const std::string& name, TComponent* value);
  virtual void BindEvent(const std::string& event, const std::string& method, TComponent* root);
  virtual void SetParentComponent(TComponent* parent);
  // A root (a form) publishes its handlers and fields by name.
  virtual TNotifyEvent FindNotifyMethod(const std::string& name);
  virtual TMouseMoveEvent FindMouseMoveMethod(const std::string& name);
  virtual void SetFieldReference(const std::string& name, TComponent* component);

protected:
  // Runs after Destroying and before the destructors, while the whole object is alive.
  virtual void BeforeDestruction() {}

private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  TComponentState FComponentState = 0;
};

// A handler looked up by name must exist: a description naming a missing one is a bug.
template <class TEvent>
TEvent RequireMethod(TEvent handler, const std::string& method) {
  if (!handler) RaiseMissingMethod(method);
  return handler;
}

// An ordered list of texts, not sorted, duplicates allowed.
class TStringList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError "List index out of bounds (<index>)" for a position with no entry.
  const std::string& Strings(int index) const;
  int Add(const std::string& text);
  void Insert(int index, const std::string& text);
  void Delete(int index);
  void Clear();
  const std::vector<std::string>& Items() const { return FItems; }
  // Runs after every change; a list control uses it to show its entries.
  std::function<void()> OnChange;
  // Runs at once on each edit, also inside an update: what changed and at which
  // position, so a list control can keep its selection on the same entry.
  enum class TListEdit { Added, Inserted, Deleted, Cleared };
  std::function<void(TListEdit edit, int index)> OnEdit;
  // Between these, changes are told once, at the end.
  void BeginUpdate() { ++FUpdateCount; }
  bool Updating() const { return FUpdateCount > 0; }
  void EndUpdate() {
    if (--FUpdateCount == 0 && FChangedInUpdate) {
      FChangedInUpdate = false;
      Changed();
    }
  }

private:
  void Edited(TListEdit edit, int index) {
    if (OnEdit) OnEdit(edit, index);
    Changed();
  }
  void Changed() {
    if (FUpdateCount > 0) {
      FChangedInUpdate = true;
    } else if (OnChange) {
      OnChange();
    }
  }
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
  std::vector<std::string> FItems;
};

// Holds a list's change notice until the end of a scope, also when a step fails.
class TStringListUpdate {
public:
  explicit TStringListUpdate(TStringList& list) : FList(list) { FList.BeginUpdate(); }
  ~TStringListUpdate() { FList.EndUpdate(); }
  TStringListUpdate(const TStringListUpdate&) = delete;
  TStringListUpdate& operator=(const TStringListUpdate&) = delete;

private:
  TStringList& FList;
};

[[noreturn]] void RaiseListIndexError(int index);

// Runs an event handler; whatever escapes it goes to the application's error handler.
// No exception ever leaves this function.
void RunEventHandler(const std::function<void()>& body);
// The application object installs the handler that shows an error's message.
void SetApplicationErrorHandler(std::function<void(const std::string& message)> handler);
