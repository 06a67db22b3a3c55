// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormLoader.h"

#include <map>

#include "Controls.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

// Creates the components of a form from its rows, with factories kept by kind in one map that is
// built on first use, so classes can register even during static initialization. LoadForm finds
// the factory of a row, creates and names the component, and lets ReadRow apply the row to it. A
// kind must be registered, and a parent must exist, before the row that names it is read;
// references to other components are collected instead, so they may point to later rows.
std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> registry;
  return registry;
}

// The properties whose values the user reads; the others are names, flags and numbers.
bool IsShownText(const std::string& property) {
  return property == "Hint" || property == "AccessibleName" || property == "Caption";
}

struct TPendingReference {
  TComponent* Component;
  std::string Property;
  std::string Target;
};

void ReadRow(TComponent& component, const TComponentDescription& row, TComponent* parent,
             TComponent& root, std::vector<TPendingReference>& references) {
  if (parent) component.SetParentComponent(parent);
  if (auto* control = dynamic_cast<TControl*>(&component)) {
    if (row.HasBounds) control->SetBounds(row.Left, row.Top, row.Width, row.Height);
    // An edit's text is the user's (a pattern, a value); every other text is shown.
    if (row.HasText) control->SetText(dynamic_cast<TEdit*>(control) ? row.Text : Translate(row.Text.c_str()));
    control->SetTabOrder(row.TabOrder);
  } else if (row.HasText) {
    // A component that is no control has no SetText here, so its text goes in as the Caption
    // property.
    component.ReadProperty("Caption", Translate(row.Text.c_str()));
  }
  for (const auto& [name, value] : row.Properties) {
    if (!value.empty() && value[0] == '@') {
      // The target may not exist yet, so only its name is kept: "@List" is stored as "List" and
      // looked up by LoadForm after the last row.
      references.push_back({&component, name, value.substr(1)});
    } else {
      component.ReadProperty(name, IsShownText(name) ? Translate(value.c_str()) : value);
    }
  }
  for (const auto& [event, method] : row.Events) component.BindEvent(event, method, &root);
}

}  // namespace

void RegisterComponentClass(const std::string& kind, TComponentFactory factory) {
  // Registering a kind again replaces its factory.
  Registry()[kind] = factory;
}

void LoadForm(TForm& form, const std::vector<TComponentDescription>& description) {
  form.IncludeState(csLoading);
  form.IncludeState(csReading);
  std::vector<TComponent*> loaded;
  std::vector<TPendingReference> references;

  for (const TComponentDescription& row : description) {
    if (row.Kind.empty()) {
      // The form already exists, so its row needs no factory and no parent, and it is not added to
      // loaded.
      ReadRow(form, row, nullptr, form, references);
      continue;
    }
    auto factory = Registry().find(row.Kind);
    if (factory == Registry().end()) throw Exception("Class " + row.Kind + " not found");
    TComponent* parent = nullptr;
    if (!row.Parent.empty()) {
      parent = form.FindComponent(row.Parent);
      if (!parent) throw Exception("Component " + row.Parent + " not found");
    }
    TComponent* component = factory->second(&form);
    component->IncludeState(csLoading);
    component->IncludeState(csReading);
    component->SetName(row.Name);
    // A control without a named parent is placed on the form; other components get no parent, only
    // the form as the owner passed to their factory.
    if (!parent && dynamic_cast<TControl*>(component)) parent = &form;
    ReadRow(*component, row, parent, form, references);
    component->ExcludeState(csReading);
    form.SetFieldReference(row.Name, component);
    loaded.push_back(component);
  }
  // Only csReading ends here; csLoading is not taken off before the references are resolved.
  form.ExcludeState(csReading);

  for (const TPendingReference& reference : references) {
    TComponent* target = form.FindComponent(reference.Target);
    if (!target) throw Exception("Component " + reference.Target + " not found");
    reference.Component->ResolveReference(reference.Property, target);
  }

  // The form's Loaded runs first, then those of the components in row order, all with their
  // references already set.
  form.Loaded();
  for (TComponent* component : loaded) component->Loaded();
}
