// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Builds a form from its description held as data: one row per component, in the
// order of the description. While it reads, the form and every component carry
// csLoading (and csReading while their own properties are read); references between
// components are resolved after all rows are read; then Loaded runs on each.

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"

class TForm;

struct TComponentDescription {
  std::string Kind;
  std::string Name;
  std::string Parent;  // empty: the form itself
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool HasBounds = false;
  std::string Text;
  bool HasText = false;
  int TabOrder = -1;
  // Property values; a value "@Name" refers to the component of that name.
  std::vector<std::pair<std::string, std::string>> Properties;
  // Event name and the name of the form's handler.
  std::vector<std::pair<std::string, std::string>> Events;
};

using TComponentFactory = TComponent* (*)(TComponent* owner);
void RegisterComponentClass(const std::string& kind, TComponentFactory factory);

template <class T>
void RegisterComponentClass(const std::string& kind) {
  RegisterComponentClass(kind, [](TComponent* owner) -> TComponent* { return new T(owner); });
}

// The form's own row has an empty Kind and Name; it sets the form's properties.
void LoadForm(TForm& form, const std::vector<TComponentDescription>& description);

// A form's fields and handlers by name, for the loader: each named once, in one table
// of the form's class. What the description names and the table lacks, and what the
// table names and the description lacks, fails the form's construction with a message
// naming it, so a misspelt name shows at start-up, not as an empty field later.
template <class TRoot>
class TFormBindings {
public:
  using TNotifyMethod = void (TRoot::*)(TObject*);
  using TMouseMoveMethod = void (TRoot::*)(TObject*, TShiftState, int, int);

  struct TField {
    std::string Name;
    // Stores the component in the root's field; false when it is of another kind.
    std::function<bool(TRoot&, TComponent*)> Assign;
    std::function<bool(const TRoot&)> Assigned;
  };
  struct THandler {
    std::string Name;
    std::variant<TNotifyMethod, TMouseMoveMethod> Method;
  };

  template <class TKind>
  static TField Field(std::string name, TKind* TRoot::*field) {
    return {std::move(name),
            [field](TRoot& root, TComponent* component) {
              root.*field = dynamic_cast<TKind*>(component);
              return root.*field != nullptr;
            },
            [field](const TRoot& root) { return root.*field != nullptr; }};
  }

  TFormBindings(std::vector<TField> fields, std::vector<THandler> handlers)
      : FFields(std::move(fields)), FHandlers(std::move(handlers)) {}

  // The loader's SetFieldReference: raises an error for a name without a field or a
  // component of the wrong kind.
  void SetField(TRoot& root, const std::string& name, TComponent* component) const {
    for (const TField& field : FFields) {
      if (field.Name != name) continue;
      if (!field.Assign(root, component)) throw Exception("Field " + name + " has the wrong kind");
      return;
    }
    throw Exception("Field " + name + " not found");
  }

  // Raises an error naming the first field that no component of the description filled.
  void RequireAllFields(const TRoot& root) const {
    for (const TField& field : FFields) {
      if (!field.Assigned(root)) throw Exception("Component " + field.Name + " not found");
    }
  }

  // The loader's FindNotifyMethod and FindMouseMoveMethod: empty for a name without a
  // handler of that kind.
  TNotifyEvent Notify(TRoot& root, const std::string& name) const {
    const auto* method = Find<TNotifyMethod>(name);
    if (!method) return {};
    return [&root, method = *method](TObject* sender) { (root.*method)(sender); };
  }
  TMouseMoveEvent MouseMove(TRoot& root, const std::string& name) const {
    const auto* method = Find<TMouseMoveMethod>(name);
    if (!method) return {};
    return [&root, method = *method](TObject* sender, TShiftState shift, int x, int y) {
      (root.*method)(sender, shift, x, y);
    };
  }

private:
  template <class TMethod>
  const TMethod* Find(const std::string& name) const {
    for (const THandler& handler : FHandlers) {
      if (handler.Name == name) return std::get_if<TMethod>(&handler.Method);
    }
    return nullptr;
  }

  std::vector<TField> FFields;
  std::vector<THandler> FHandlers;
};
