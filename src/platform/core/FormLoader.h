#pragma once
// Builds a form from its description held as data: one row per component, in the
// order of the description. While it reads, the form and every component carry
// csLoading (and csReading while their own properties are read); references between
// components are resolved after all rows are read; then Loaded runs on each.

#include <string>
#include <utility>
#include <vector>

#include "Classes.h"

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
