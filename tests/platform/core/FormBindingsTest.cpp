// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A form's one table of fields and handlers: the loader fills the fields and finds the
// handlers through it, and a name misspelt on either side fails the load with a
// message naming it.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Controls.h"
#include "FormLoader.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {

// Loads a two-component form from description rows, fires its events, then spoils one row at a
// time and compares the message of the failed load. TBoundForm answers the loader's three lookups
// from one static table, so fields and handlers share a single source of names. Loading runs in
// two steps, the loader first and the check for unfilled fields second, and the error cases rely
// on both. The handlers only count their calls, which shows whether an event reached the right
// method.
class TBoundForm : public TForm {
public:
  using TForm::TForm;
  TButton* Button1 = nullptr;
  TLabel* Label1 = nullptr;
  int Clicks = 0;
  int Moves = 0;
  void Button1Click(TObject*) { ++Clicks; }
  void Label1MouseMove(TObject*, TShiftState, int, int) { ++Moves; }

  static const TFormBindings<TBoundForm>& Bindings() {
    // Built on the first call and shared by every TBoundForm. That works because the entries are
    // pointers to members, tied to no single form, so each lookup has to pass *this.
    static const TFormBindings<TBoundForm> bindings(
        {TFormBindings<TBoundForm>::Field("Button1", &TBoundForm::Button1),
         TFormBindings<TBoundForm>::Field("Label1", &TBoundForm::Label1)},
        {{"Button1Click", &TBoundForm::Button1Click}, {"Label1MouseMove", &TBoundForm::Label1MouseMove}});
    return bindings;
  }
  TNotifyEvent FindNotifyMethod(const std::string& name) override { return Bindings().Notify(*this, name); }
  TMouseMoveEvent FindMouseMoveMethod(const std::string& name) override { return Bindings().MouseMove(*this, name); }
  void SetFieldReference(const std::string& name, TComponent* component) override {
    Bindings().SetField(*this, name, component);
  }

  // Loads the rows and requires every field, as a form's constructor does.
  void Load(const std::vector<TComponentDescription>& rows) {
    // The order matters: before the loader has run, both fields are still null and the check would
    // fail even for good rows.
    LoadForm(*this, rows);
    Bindings().RequireAllFields(*this);
  }
};


TComponentDescription Row(const char* kind, const char* name) {
  TComponentDescription row;
  row.Kind = kind;
  row.Name = name;
  return row;
}

// The error cases rely on this order: rows[0] is the button, rows[1] the label, and pop_back()
// drops the label.
std::vector<TComponentDescription> GoodRows() {
  TComponentDescription button = Row("TButton", "Button1");
  button.Events = {{"OnClick", "Button1Click"}};
  TComponentDescription label = Row("TLabel", "Label1");
  label.Events = {{"OnMouseMove", "Label1MouseMove"}};
  return {button, label};
}

class FormBindingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterComponentClass<TButton>("TButton");
    RegisterComponentClass<TLabel>("TLabel");
  }
};

TEST_F(FormBindingsTest, FieldsFilledAndHandlersBound) {
  TBoundForm form(nullptr);
  form.Load(GoodRows());
  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.Label1, nullptr);
  EXPECT_EQ(form.Button1->Name(), "Button1");
  // Firing through the component instead of calling the handler proves that the event was bound.
  form.Button1->Click();
  form.Label1->MouseMove(0, 1, 2);
  EXPECT_EQ(form.Clicks, 1);
  EXPECT_EQ(form.Moves, 1);
}

struct TMisspeltCase {
  const char* Name;
  // Changes the good rows in place with a single defect, so the message can come only from that
  // defect.
  std::function<void(std::vector<TComponentDescription>&)> Spoil;
  const char* Message;
};

std::ostream& operator<<(std::ostream& out, const TMisspeltCase& item) { return out << item.Name; }

class FormBindingsErrorTest : public FormBindingsTest, public ::testing::WithParamInterface<TMisspeltCase> {};

TEST_P(FormBindingsErrorTest, MisspeltNameFailsTheLoadNamingIt) {
  std::vector<TComponentDescription> rows = GoodRows();
  GetParam().Spoil(rows);
  TBoundForm form(nullptr);
  try {
    form.Load(rows);
    FAIL() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
}

// HandlerOfAnotherKind names a handler that is in the table, but OnClick needs the notify
// signature, so a mouse-move handler counts as not found. The case names become test names and
// must stay plain identifiers.
INSTANTIATE_TEST_SUITE_P(
    Names, FormBindingsErrorTest,
    ::testing::Values(
        TMisspeltCase{"ComponentWithoutField", [](auto& rows) { rows[1].Name = "Lable1"; }, "Field Lable1 not found"},
        TMisspeltCase{"FieldWithoutComponent", [](auto& rows) { rows.pop_back(); }, "Component Label1 not found"},
        TMisspeltCase{"FieldOfAnotherKind", [](auto& rows) { rows[1].Kind = "TButton"; },
                      "Field Label1 has the wrong kind"},
        TMisspeltCase{"MissingHandler", [](auto& rows) { rows[0].Events[0].second = "Buton1Click"; },
                      "Method Buton1Click not found"},
        TMisspeltCase{"HandlerOfAnotherKind", [](auto& rows) { rows[0].Events[0].second = "Label1MouseMove"; },
                      "Method Label1MouseMove not found"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
